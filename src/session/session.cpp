#include "session/session.h"

#include <iostream>
#include <utility>

#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "session/clip.h"
#include "session/output_files.h"
#include "session/recorder.h"

namespace {

// The character a script's `key` line names a key by, when it has no name of its own.
std::string KeyCharacter(uint8_t character) {
  return character > ' ' ? Cp437CharToUtf8(character) : "";
}

}  // namespace

Session::Session(Machine& pc, std::unique_ptr<Script> script) : pc_(pc), script_(std::move(script)) {}

Session::~Session() { EndOutputs(); }

void Session::Record(std::unique_ptr<Recorder> recorder) { recorder_ = std::move(recorder); }

std::optional<uint64_t> Session::RecordedUntil() const {
  if (!recorder_) return std::nullopt;
  return recorder_->WrittenUntil();
}

void Session::Clip(std::unique_ptr<ClipWriter> clip) { clip_ = std::move(clip); }

bool Session::EndOutputs() {
  bool whole = !clip_ || clip_->Finish(pc_.Now());
  whole = (!recorder_ || recorder_->Finish()) && whole;
  clip_.reset();
  recorder_.reset();
  return whole;
}

void Session::Finish() {
  HostWaitEnded();  // lost in the middle of a wait: at the time it began
  EndOutputs();
}

void Session::Play() {
  if (!script_) return;
  applyingScript_ = true;
  while (const auto& line = script_->Current()) {
    if (!lineStarted_) {
      if (line->due > pc_.Now()) break;
      StartLine(*line);
    }
    if (!PlayLine()) break;
    lineStarted_ = false;
    if (std::string error; !script_->ReadNext(error)) {
      std::cerr << "zwirbel: " << error << "\n";
      throw ProgramExit{2};
    }
  }
  applyingScript_ = false;
}

// A line starts: its characters in the PC's code page; a recording takes it as it
// is played.
void Session::StartLine(const ScriptLine& line) {
  lineStarted_ = true;
  line_ = line;
  if (line.kind == ScriptLine::Kind::Type) {
    line_.text = Utf8ToCp437(line.text);
    typed_ = 0;
    takenTarget_ = 0;
  } else if (line.kind == ScriptLine::Kind::Key && !line.text.empty()) {
    // A character the code page lacks is skipped: the line presses nothing.
    const std::optional<uint8_t> character = UnicodeToCp437(DecodeUtf8(line.text).front());
    line_.skipped = !character;
    line_.character = character.value_or(0);
    line_.scanCode = ScanCodeOfCharacter(line_.character);
    line_.text = KeyCharacter(line_.character);
  } else if (line.kind == ScriptLine::Kind::Click) {
    clickPressed_ = false;
  }
  if (!recorder_) return;
  if (line.kind != ScriptLine::Kind::Type) return recorder_->Write(pc_.Now(), line_);
  ScriptLine recorded = line_;
  recorded.text = Cp437ToUtf8(line_.text);
  recorder_->Write(pc_.Now(), recorded);
}

bool Session::PlayLine() {
  using Kind = ScriptLine::Kind;
  const ScriptLine& line = line_;
  switch (line.kind) {
    case Kind::Key:
      if (line.ctrlBreak) {
        pc_.PressCtrlBreak();
      } else if (!line.skipped) {
        pc_.PressKey(line.scanCode, line.character);
      }
      return true;
    case Kind::Type: {
      const KeyboardBuffer& keyboard = pc_.Keys();
      if (keyboard.TakenCount() < takenTarget_) return false;  // the character before is still in the buffer
      if (typed_ == line.text.size()) return true;
      const auto character = static_cast<uint8_t>(line.text[typed_++]);
      const bool full = keyboard.Size() >= KeyboardBuffer::Capacity;
      takenTarget_ = full ? keyboard.TakenCount() : keyboard.TakenCount() + keyboard.Size() + 1;
      pc_.PressKey(ScanCodeOfCharacter(character), character);
      return typed_ == line.text.size();
    }
    case Kind::Move:
      pc_.MovePointer(line.x, line.y);
      return true;
    case Kind::Press:
      pc_.SetButtons(static_cast<uint16_t>(pc_.Buttons() | line.buttons));
      return true;
    case Kind::Release:
      pc_.SetButtons(static_cast<uint16_t>(pc_.Buttons() & ~line.buttons));
      return true;
    case Kind::Click:
      if (!std::exchange(clickPressed_, true)) {
        mouseReadSincePress_ = false;
        pc_.MovePointer(line.x, line.y);
        pc_.SetButtons(static_cast<uint16_t>(pc_.Buttons() | line.buttons));
        return false;
      }
      if (!mouseReadSincePress_) return false;
      pc_.SetButtons(static_cast<uint16_t>(pc_.Buttons() & ~line.buttons));
      return true;
    case Kind::Screenshot: {
      std::string whyNot;
      if (!WriteScreenshot(line.text, whyNot)) {
        std::cerr << "zwirbel: screenshot " << EscapeControls(line.text) << ": " << whyNot << "\n";
      }
      return true;
    }
    case Kind::Close:
      pc_.CloseWindow();
  }
  return true;
}

std::optional<uint64_t> Session::NextDue() const {
  if (!script_ || lineStarted_ || !script_->Current()) return std::nullopt;
  return script_->Current()->due;
}

void Session::RecordLine(const ScriptLine& line) {
  if (!recorder_ || applyingScript_) return;
  if (inHostWait_) {
    heldLines_.push_back(line);
  } else if (line.kind == ScriptLine::Kind::Move) {
    recorder_->PointerMoved(pc_.Now(), line.x, line.y);
  } else {
    recorder_->Write(pc_.Now(), line);
  }
}

void Session::HostWaitEnded() {
  inHostWait_ = false;
  for (const ScriptLine& line : std::exchange(heldLines_, {})) RecordLine(line);
}

// The program waits, so a click waiting for its release lets go at once.
void Session::ProgramWaits() {
  if (!lineStarted_ || line_.kind != ScriptLine::Kind::Click) return;
  mouseReadSincePress_ = true;
  Play();
}

void Session::PlayScriptAt(int speed) {
  speed_ = speed;
  pauseRemainder_ = 0;
}

void Session::PlayScriptUnseenUntil(uint64_t machineMs) { unseenUntil_ = machineMs; }

void Session::TakeOver() {
  if (!Replaying()) return;
  script_.reset();
  lineStarted_ = false;
  unseenUntil_ = 0;
}

// The fractions of a millisecond that a speed leaves are carried to the next pause,
// so that a replay's real time is its machine time divided by the speed.
uint32_t Session::RealPauseMs(uint32_t ms) {
  if (ReplaySpeed() == 1) return ms;
  const uint64_t machineMs = uint64_t{ms} + pauseRemainder_;
  pauseRemainder_ = static_cast<uint32_t>(machineMs % speed_);
  return static_cast<uint32_t>(machineMs / speed_);
}

std::filesystem::path Session::PlayerScreenshot() {
  if (!screenshotNamer_) return {};
  const std::filesystem::path file = screenshotNamer_(pc_.Clock());
  std::string whyNot;
  if (!WriteScreenshot(file.string(), whyNot)) {
    std::cerr << "zwirbel: screenshot " << EscapeControls(file.string()) << ": " << whyNot << "\n";
    return {};
  }
  std::cerr << "zwirbel: screenshot saved as " << EscapeControls(file.string()) << "\n";
  RecordLine({.kind = ScriptLine::Kind::Screenshot, .text = file.filename().string()});
  return file;
}

bool Session::WriteScreenshot(const std::string& path, std::string& whyNot) {
  if (WriteScreenshotFile(path, pc_.Compose(), whyNot)) return true;
  screenshotLost_ = true;
  return false;
}

void Session::MouseRead() {
  mouseReadSincePress_ = true;  // a pressed click is released after this reading
  if (recorder_) recorder_->FlushPointer();
}

// The input the PC took, as a recording's line.
void Session::Taken(const TakenInput& input) {
  using Kind = TakenInput::Kind;
  switch (input.kind) {
    case Kind::Key:
      return RecordLine({.kind = ScriptLine::Kind::Key,
                         .text = KeyCharacter(input.character),
                         .scanCode = input.scanCode,
                         .character = input.character});
    case Kind::CtrlBreak: return RecordLine({.kind = ScriptLine::Kind::Key, .ctrlBreak = true});
    case Kind::Move: return RecordLine({.kind = ScriptLine::Kind::Move, .x = input.x, .y = input.y});
    case Kind::Press: return RecordLine({.kind = ScriptLine::Kind::Press, .buttons = input.button});
    case Kind::Release: return RecordLine({.kind = ScriptLine::Kind::Release, .buttons = input.button});
    case Kind::Close: return RecordLine({.kind = ScriptLine::Kind::Close});
  }
}

void Session::BeforePicture() {
  if (recorder_) recorder_->FlushPointer();  // the player may see where the pointer is
}

void Session::Keep(IndexedFrame&& picture) { clip_->Show(pc_.Now(), std::move(picture)); }

std::optional<uint64_t> Session::JumpingTo() const {
  if (!Unseen()) return std::nullopt;
  return unseenUntil_;
}

// Where a jump lands, the picture is shown (and a host that stands still, a replay
// paused, holds it there).
bool Session::Landed(bool wasUnseen) {
  if (!wasUnseen || Unseen()) return false;
  unseenUntil_ = 0;
  return true;
}

