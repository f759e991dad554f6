#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include "platform/bitmap_fonts.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics_device.h"
#include "session/clip.h"
#include "session/output_files.h"
#include "session/recorder.h"
#include "session/script.h"
#include "session/stop_signals.h"

Machine PC;

namespace {

// The six RGB bytes of two pixels for each pair of palette indices (the first
// pixel's in the low four bits), in eight-byte words: a frame is converted two
// pixels at a time.
std::array<uint64_t, 256> PixelPairs(const std::array<uint32_t, 16>& palette) {
  std::array<uint64_t, 256> pairs{};
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    std::array<uint8_t, 8> bytes{};
    for (std::size_t k = 0; k < 2; ++k) {
      const uint32_t colour = palette[(pair >> (4 * k)) & 15];
      bytes[3 * k] = static_cast<uint8_t>(colour >> 16);
      bytes[3 * k + 1] = static_cast<uint8_t>(colour >> 8);
      bytes[3 * k + 2] = static_cast<uint8_t>(colour);
    }
    std::memcpy(&pairs[pair], bytes.data(), bytes.size());
  }
  return pairs;
}

// The shown colours of the graphics screen: index 0 in the background colour.
std::array<uint32_t, 16> GraphicsPalette() {
  std::array<uint32_t, 16> shown = VgaPalette;
  shown[0] = VgaPalette[Graphics.Settings().backColour & 15];
  return shown;
}

Frame RgbOf(const uint8_t* indices, int width, int height, const std::array<uint32_t, 16>& palette) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;  // even: 640 a row
  const std::array<uint64_t, 256> pairs = PixelPairs(palette);
  Frame frame{width, height, std::vector<uint8_t>(3 * pixels)};
  uint8_t* out = frame.rgb.data();
  const auto pairAt = [&](std::size_t i) { return pairs[(indices[i] & 15) | (indices[i + 1] & 15) << 4]; };
  // Each word's last two bytes are overwritten by the next pair's; the last
  // pair's six bytes end the frame.
  std::size_t i = 0;
  for (; i + 2 < pixels; i += 2, out += 6) {
    const uint64_t word = pairAt(i);
    std::memcpy(out, &word, 8);
  }
  const uint64_t last = pairAt(i);
  std::memcpy(out, &last, 6);
  return frame;
}

// The character a script's `key` line names a key by, when it has no name of its own.
std::string KeyCharacter(uint8_t character) {
  return character > ' ' ? Cp437CharToUtf8(character) : "";
}

IndexedFrame ComposeGraphics() {
  const auto& pixels = Graphics.Pixels();
  IndexedFrame frame{ScreenWidth, ScreenHeight, std::vector<uint8_t>(pixels.begin(), pixels.end()),
                     GraphicsPalette()};
  // The device keeps colours 0 to 15, and the pointer's masks keep them there.
  if (MouseDriverChip.PointerVisible()) {
    MouseDriverChip.DrawPointer(frame.indices.data(), ScreenWidth, ScreenHeight);
  }
  return frame;
}

IndexedFrame ComposeText() {
  constexpr int cellWidth = 8, cellHeight = 16;
  IndexedFrame frame{TextColumns * cellWidth, TextRows * cellHeight,
                     std::vector<uint8_t>(TextColumns * cellWidth * TextRows * cellHeight),
                     VgaPalette};
  const auto& cells = Console.TextScreen();
  for (int row = 0; row < TextRows; ++row) {
    for (int column = 0; column < TextColumns; ++column) {
      const TextCell& cell = cells[row * TextColumns + column];
      const auto foreground = static_cast<uint8_t>(cell.attribute & 15);
      const auto background = static_cast<uint8_t>((cell.attribute >> 4) & 7);
      const auto& glyph = Font8x16[cell.character];
      // The text cursor: the cell's last two rows, steady so that pictures repeat.
      const bool cursorHere =
          row + 1 == Console.CursorRow() && column + 1 == Console.CursorColumn();
      for (int y = 0; y < cellHeight; ++y) {
        uint8_t* out = frame.indices.data() + (row * cellHeight + y) * frame.width + column * cellWidth;
        for (int x = 0; x < cellWidth; ++x) {
          const bool ink = (glyph[y] & (0x80 >> x)) || (cursorHere && y >= cellHeight - 2);
          out[x] = ink ? foreground : background;
        }
      }
    }
  }
  return frame;
}

}  // namespace

void Machine::Attach(std::unique_ptr<Host> host, std::unique_ptr<Script> script) {
  host_ = std::move(host);
  script_ = std::move(script);
  takesInput_ = true;
  // A replay's pause, as its speed and a jump, may be set before: the page's bar sets them
  // for a run it starts afresh.
  focused_ = hadFocus_ = hidden_ = away_ = false;
  host_->Attach(*this);
  NoteAway();
  keyboard_.Clear();
  ctrlBreak_ = false;
  now_ = 0;
  applyingScript_ = inHostWait_ = false;
  lineStarted_ = false;
  heldLines_.clear();
  inputGeneration_ = generationAtLastCheck_ = 0;
  lastWasInputCheck_ = false;
  screenshotLost_ = false;
  pauseRemainder_ = 0;
}

void Machine::Record(std::unique_ptr<Recorder> recorder) { recorder_ = std::move(recorder); }

void Machine::Clip(std::unique_ptr<ClipWriter> clip) { clip_ = std::move(clip); }

void Machine::DiscardClip() {
  if (clip_) clip_->Discard();
  clip_.reset();
}

bool Machine::EndOutputs() {
  bool whole = !clip_ || clip_->Finish(now_);
  whole = (!recorder_ || recorder_->Whole()) && whole;
  clip_.reset();
  recorder_.reset();
  return whole;
}

void Machine::Detach() {
  EndOutputs();
  host_.reset();
  script_.reset();
  screenshotNamer_ = nullptr;
  speed_ = 1;
  unseenUntil_ = 0;
  replayPaused_ = false;
  keyboard_ = KeyboardBuffer{};
  typematic_ = Typematic{};
  ctrlBreak_ = false;
  now_ = 0;
  lastWasInputCheck_ = false;
}

LocalDateTime Machine::Clock() { return host_->Clock(now_); }

void Machine::Delay(uint32_t ms) {
  // The pause counts from here: showing the frame happens inside it.
  const auto since = std::chrono::steady_clock::now();
  const bool wasUnseen = Unseen();
  Present();
  now_ += ms;  // input that arrives during the pause is taken at its end
  if (!wasUnseen) SleepOnHost(RealPauseMs(ms), since);  // a jump goes on as headless, never standing still
  EndIfStopped();
  lastWasInputCheck_ = false;
  RepeatHeldKey();
  ApplyScript();
  LandIfJumped(wasUnseen);
}

void Machine::PlayScriptAt(int speed) {
  speed_ = speed;
  pauseRemainder_ = 0;
}

void Machine::PlayScriptUnseenUntil(uint64_t machineMs) { unseenUntil_ = machineMs; }

void Machine::TakeOver() {
  if (!Replaying()) return;
  script_.reset();
  lineStarted_ = false;
  unseenUntil_ = 0;
}

// The fractions of a millisecond that a speed leaves are carried to the next pause,
// so that a replay's real time is its machine time divided by the speed.
uint32_t Machine::RealPauseMs(uint32_t ms) {
  if (ReplaySpeed() == 1) return ms;
  const uint64_t machineMs = uint64_t{ms} + pauseRemainder_;
  pauseRemainder_ = static_cast<uint32_t>(machineMs % speed_);
  return static_cast<uint32_t>(machineMs / speed_);
}

uint64_t Machine::WaitOnHost(std::optional<uint64_t> timeoutMs) {
  // A jump goes on as headless, and lands at its moment even in the middle of a wait.
  if (timeoutMs && Unseen()) return std::min(*timeoutMs, unseenUntil_ - now_);
  const int speed = ReplaySpeed();
  if (!timeoutMs) return host_->WaitForInput(std::nullopt);
  const uint64_t waited = host_->WaitForInput((*timeoutMs + speed - 1) / speed);
  return std::min(*timeoutMs, waited * speed);
}

// Where a jump lands, the picture is shown, and a host that stands still (a replay
// paused) holds it there.
void Machine::LandIfJumped(bool wasUnseen) {
  if (!wasUnseen || Unseen()) return;
  unseenUntil_ = 0;
  const auto since = std::chrono::steady_clock::now();
  Present();
  SleepOnHost(0, since);
}

// The pause ends ms of running after it began: the time the machine stood still
// meanwhile moves its end.
void Machine::SleepOnHost(uint32_t ms, std::chrono::steady_clock::time_point since) {
  auto until = since + std::chrono::milliseconds(ms);
  for (;;) {
    CallingHost();
    host_->Sleep(until);
    if (!away_ || StopSignal() != 0) return;
    until += StandStill();
  }
}

std::chrono::steady_clock::duration Machine::StandStill() {
  const auto start = std::chrono::steady_clock::now();
  while (away_ && StopSignal() == 0) {
    CallingHost();
    if (!host_->ServeWhileAway()) break;
  }
  host_->Resumed();
  return std::chrono::steady_clock::now() - start;
}

void Machine::Focus(bool focused) {
  if (!focused) typematic_.Stop();  // the key held goes up in another window
  focused_ = focused;
  hadFocus_ = hadFocus_ || focused;
  NoteAway();
}

void Machine::Hidden(bool hidden) {
  hidden_ = hidden;
  NoteAway();
}

void Machine::PauseReplay(bool paused) {
  replayPaused_ = paused;
  NoteAway();
}

void Machine::NoteAway() {
  const bool away = replayPaused_ || hidden_ || (hadFocus_ && !focused_);
  if (away == away_ || !host_) return;
  away_ = away;
  host_->ShowStopped(away, away ? "Zwirbel (angehalten)" : "Zwirbel");
}

void Machine::EndIfStopped() {
  if (const int signal = StopSignal()) throw ProgramExit{128 + signal};
}

void Machine::ApplyScript() {
  if (!script_) return;
  applyingScript_ = true;
  while (const auto& line = script_->Current()) {
    if (!lineStarted_) {
      if (line->due > now_) break;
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
void Machine::StartLine(const ScriptLine& line) {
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
  if (line.kind != ScriptLine::Kind::Type) return recorder_->Write(now_, line_);
  ScriptLine recorded = line_;
  recorded.text = Cp437ToUtf8(line_.text);
  recorder_->Write(now_, recorded);
}

bool Machine::PlayLine() {
  using Kind = ScriptLine::Kind;
  const ScriptLine& line = line_;
  switch (line.kind) {
    case Kind::Key:
      if (line.ctrlBreak) {
        PressCtrlBreak();
      } else if (!line.skipped) {
        PressKey(line.scanCode, line.character);
      }
      return true;
    case Kind::Type: {
      if (keyboard_.TakenCount() < takenTarget_) return false;  // the character before is still in the buffer
      if (typed_ == line.text.size()) return true;
      const auto character = static_cast<uint8_t>(line.text[typed_++]);
      const bool full = keyboard_.Size() >= KeyboardBuffer::Capacity;
      takenTarget_ = full ? keyboard_.TakenCount() : keyboard_.TakenCount() + keyboard_.Size() + 1;
      PressKey(ScanCodeOfCharacter(character), character);
      return typed_ == line.text.size();
    }
    case Kind::Move:
      MovePointer(line.x, line.y);
      return true;
    case Kind::Press:
      SetButtons(static_cast<uint16_t>(MouseDriverChip.Buttons() | line.buttons));
      return true;
    case Kind::Release:
      SetButtons(static_cast<uint16_t>(MouseDriverChip.Buttons() & ~line.buttons));
      return true;
    case Kind::Click:
      if (!std::exchange(clickPressed_, true)) {
        mouseReadSincePress_ = false;
        MovePointer(line.x, line.y);
        SetButtons(static_cast<uint16_t>(MouseDriverChip.Buttons() | line.buttons));
        return false;
      }
      if (!mouseReadSincePress_) return false;
      SetButtons(static_cast<uint16_t>(MouseDriverChip.Buttons() & ~line.buttons));
      return true;
    case Kind::Screenshot: {
      std::string whyNot;
      if (!WriteScreenshot(line.text, whyNot)) {
        std::cerr << "zwirbel: screenshot " << EscapeControls(line.text) << ": " << whyNot << "\n";
      }
      return true;
    }
    case Kind::Close:
      CloseWindow();
  }
  return true;
}

std::optional<uint64_t> Machine::NextLineDue() const {
  if (!script_ || lineStarted_ || !script_->Current()) return std::nullopt;
  return script_->Current()->due;
}

void Machine::RecordLine(const ScriptLine& line) {
  if (!recorder_ || applyingScript_) return;
  if (inHostWait_) {
    heldLines_.push_back(line);
  } else if (line.kind == ScriptLine::Kind::Move) {
    recorder_->PointerMoved(now_, line.x, line.y);
  } else {
    recorder_->Write(now_, line);
  }
}

void Machine::RecordHeldLines() {
  inHostWait_ = false;
  for (const ScriptLine& line : std::exchange(heldLines_, {})) RecordLine(line);
}

// Host input is taken only where machine time passes (a pause, a wait), so that
// a script applied at the same machine times reaches the program at the same
// input checks.
void Machine::InputCheck() {
  EndIfStopped();
  ApplyScript();
  // Two checks in a row with nothing new in between: the program is waiting.
  if (lastWasInputCheck_ && inputGeneration_ == generationAtLastCheck_ && keyboard_.Empty()) {
    WaitForInput();
  }
  lastWasInputCheck_ = true;
  generationAtLastCheck_ = inputGeneration_;
}

// The program waits, so a click waiting for its release lets go at once.
void Machine::ReleaseWaitingClick() {
  if (!lineStarted_ || line_.kind != ScriptLine::Kind::Click) return;
  mouseReadSincePress_ = true;
  ApplyScript();
}

// Waits until the input changes. A line that changes nothing is played and the
// wait goes on to the next line: the script has ended only after its last line.
void Machine::WaitForInput() {
  Present();
  const uint64_t before = inputGeneration_;
  for (;;) {
    EndIfStopped();  // a stream's read cut short by the signal has left the script without lines
    ReleaseWaitingClick();
    if (inputGeneration_ != before) return;
    std::optional<uint64_t> due = NextLineDue(), timeout;
    if (const auto repeat = typematic_.NextDue(); repeat && (!due || *repeat < *due)) due = repeat;
    if (due) timeout = *due > now_ ? *due - now_ : 0;
    if (!timeout && !host_->HasDisplay()) {
      std::cerr << "zwirbel: the script has ended while the program waits for input\n";
      throw ProgramExit{3};
    }
    inHostWait_ = true;
    CallingHost();
    const bool wasUnseen = Unseen();
    if (away_ && !wasUnseen) StandStill();  // costs the machine no time; a jump goes on
    now_ += WaitOnHost(timeout);
    RecordHeldLines();
    RepeatHeldKey();
    CallingHost();
    host_->PollEvents();
    ApplyScript();
    LandIfJumped(wasUnseen);
    if (inputGeneration_ != before) return;
  }
}

bool Machine::KeyWaiting() {
  InputCheck();
  return !keyboard_.Empty();
}

uint16_t Machine::ReadKey() {
  ApplyScript();
  while (keyboard_.Empty()) WaitForInput();
  lastWasInputCheck_ = false;
  uint16_t key = keyboard_.Pop();
  ApplyScript();
  return key;
}

bool Machine::TakeCtrlBreak() {
  bool pressed = ctrlBreak_;
  ctrlBreak_ = false;
  return pressed;
}

void Machine::MouseRead() {
  mouseReadSincePress_ = true;  // a pressed click is released after this reading
  if (recorder_) recorder_->FlushPointer();
}

void Machine::PointerWarped(int x, int y) {
  if (host_) host_->WarpPointer(x, y);
}

PointerPosition Machine::Pointer() const { return {MouseDriverChip.X(), MouseDriverChip.Y()}; }

void Machine::Button(MouseButton button, bool down) {
  if (down) takesInput_ = false;  // the press waits for the program to read the mouse
  const auto bit = static_cast<uint16_t>(button);
  const uint16_t held = MouseDriverChip.Buttons();
  SetButtons(static_cast<uint16_t>(down ? held | bit : held & ~bit));
}

void Machine::KeyDown(uint8_t scanCode, uint8_t character) {
  if (HostInputHeld()) return;
  PressKey(scanCode, character);
  typematic_.Press(scanCode, character, now_);
}

void Machine::KeyUp(uint8_t scanCode) {
  RepeatHeldKey();  // what was due before the key went up
  typematic_.Release(scanCode);
}

// Each repeat reaches the program as a key of its own, and so the recording.
void Machine::RepeatHeldKey() {
  while (const auto key = typematic_.TakeDue(now_)) {
    PressKey(static_cast<uint8_t>(*key >> 8), static_cast<uint8_t>(*key));
  }
}

void Machine::PressKey(uint8_t scanCode, uint8_t character) {
  if (HostInputHeld()) return;
  RecordLine({.kind = ScriptLine::Kind::Key,
              .text = KeyCharacter(character),
              .scanCode = scanCode,
              .character = character});
  keyboard_.Push(scanCode, character);  // a full buffer loses the key, as on a PC
  ++inputGeneration_;
}

void Machine::PressCtrlBreak() {
  if (HostInputHeld()) return;
  RecordLine({.kind = ScriptLine::Kind::Key, .ctrlBreak = true});
  // The keyboard leaves a zero word in the buffer; the console acts on the flag.
  keyboard_.Push(0, 0);
  ctrlBreak_ = true;
  ++inputGeneration_;
}

// The pointer and the buttons are new input only when what the driver reports changes.
void Machine::MovePointer(int x, int y) {
  if (HostInputHeld()) return;
  const int oldX = MouseDriverChip.X(), oldY = MouseDriverChip.Y();
  MouseDriverChip.HostMoveTo(x, y);
  if (MouseDriverChip.X() == oldX && MouseDriverChip.Y() == oldY) return;
  ++inputGeneration_;
  RecordLine({.kind = ScriptLine::Kind::Move, .x = MouseDriverChip.X(), .y = MouseDriverChip.Y()});
}

void Machine::SetButtons(uint16_t buttons) {
  if (HostInputHeld()) return;
  const uint16_t held = MouseDriverChip.Buttons();
  if (buttons == held) return;
  for (const uint16_t bit : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
    if ((buttons ^ held) & bit) {
      RecordLine({.kind = buttons & bit ? ScriptLine::Kind::Press : ScriptLine::Kind::Release,
                  .buttons = bit});
    }
  }
  MouseDriverChip.SetButtons(buttons);
  ++inputGeneration_;
}

std::filesystem::path Machine::PlayerScreenshot() {
  if (!screenshotNamer_) return {};
  const std::filesystem::path file = screenshotNamer_(Clock());
  std::string whyNot;
  if (!WriteScreenshot(file.string(), whyNot)) {
    std::cerr << "zwirbel: screenshot " << EscapeControls(file.string()) << ": " << whyNot << "\n";
    return {};
  }
  std::cerr << "zwirbel: screenshot saved as " << EscapeControls(file.string()) << "\n";
  RecordLine({.kind = ScriptLine::Kind::Screenshot, .text = file.filename().string()});
  return file;
}

void Machine::CloseWindow() {
  RecordHeldLines();  // closed in the middle of a wait: at the time it began
  RecordLine({.kind = ScriptLine::Kind::Close});
  throw ProgramExit{0};
}

void Machine::EndOnLostDisplay() {
  RecordHeldLines();  // lost in the middle of a wait: at the time it began
  EndOutputs();
  if (StopSignal() != 0) EndByStopSignal();
  std::_Exit(LostDisplayExit);
}

bool Machine::OpenDisplay(std::string& whyNot) {
  if (host_->OpenDisplay(whyNot)) return true;
  DiscardClip();
  return false;
}

IndexedFrame Machine::ComposeIndexed() {
  return Graphics.InGraphicsMode() ? ComposeGraphics() : ComposeText();
}

Frame Machine::Compose() {
  // Without the pointer the device's own pixels are read, with no copy.
  if (Graphics.InGraphicsMode() && !MouseDriverChip.PointerVisible()) {
    return RgbOf(Graphics.Pixels().data(), ScreenWidth, ScreenHeight, GraphicsPalette());
  }
  const IndexedFrame frame = ComposeIndexed();
  return RgbOf(frame.indices.data(), frame.width, frame.height, frame.palette);
}

void Machine::Present() {
  if (recorder_) recorder_->FlushPointer();  // the player may see where the pointer is
  const bool shown = host_->HasDisplay() && !Unseen();
  if (!clip_ && !shown) return;
  IndexedFrame picture = ComposeIndexed();
  if (shown) host_->ShowFrame(picture);
  if (clip_) clip_->Show(now_, std::move(picture));
}

bool Machine::WriteScreenshot(const std::string& path, std::string& whyNot) {
  if (WriteScreenshotFile(path, Compose(), whyNot)) return true;
  screenshotLost_ = true;
  return false;
}
