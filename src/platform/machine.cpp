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
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "platform/stop_signals.h"

void SessionHooks::WaitsInVain() {
  // Without a script there is no input to come either.
  std::cerr << "zwirbel: the script has ended while the program waits for input\n";
  throw ProgramExit{3};
}

namespace {

// The shown colours of the graphics screen: index 0 in the background colour.
std::array<uint32_t, 16> GraphicsPalette() {
  std::array<uint32_t, 16> shown = VgaPalette;
  shown[0] = VgaPalette[Graphics.Settings().backColour & 15];
  return shown;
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
  IndexedFrame frame{TextColumns * TextCellWidth, TextRows * TextCellHeight,
                     std::vector<uint8_t>(TextColumns * TextCellWidth * TextRows * TextCellHeight),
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
      for (int y = 0; y < TextCellHeight; ++y) {
        uint8_t* out = frame.indices.data() + (row * TextCellHeight + y) * frame.width + column * TextCellWidth;
        for (int x = 0; x < TextCellWidth; ++x) {
          const bool ink = (glyph[y] & (0x80 >> x)) || (cursorHere && y >= TextCellHeight - 2);
          out[x] = ink ? foreground : background;
        }
      }
    }
  }
  return frame;
}

}  // namespace

void Machine::Attach(std::unique_ptr<Host> host, SessionHooks* session) {
  host_ = std::move(host);
  session_ = session ? session : &noTools_;
  takesInput_ = true;
  // A replay's pause may be set before: the page's bar sets it for a run it starts afresh.
  focused_ = hadFocus_ = hidden_ = away_ = false;
  host_->Attach(*this);
  NoteAway();
  keyboard_.Clear();
  ctrlBreak_ = false;
  now_ = 0;
  inputGeneration_ = generationAtLastCheck_ = 0;
  lastWasInputCheck_ = false;
  lastPauseEnd_.reset();
  lastUnseenTurn_.reset();
  turnedUnseen_ = false;
}

void Machine::Detach() {
  session_->Finish();
  session_ = &noTools_;
  host_.reset();
  replayPaused_ = false;
  keyboard_ = KeyboardBuffer{};
  typematic_ = Typematic{};
  ctrlBreak_ = false;
  now_ = 0;
  lastWasInputCheck_ = false;
}

LocalDateTime Machine::Clock() { return host_->Clock(now_); }

void Machine::Delay(uint32_t ms) {
  const std::optional<uint64_t> jump = session_->JumpingTo();
  const bool wasUnseen = jump.has_value();
  const uint32_t realMs = wasUnseen ? 0 : session_->RealPauseMs(ms);
  const auto since = PauseBegins(realMs);  // showing the frame happens inside the pause
  Present();
  now_ += ms;  // input that arrives during the pause is taken at its end
  if (wasUnseen) {
    lastPauseEnd_.reset();  // a jump goes on as headless, never standing still
    TurnWhileUnseen(*jump);
  } else {
    SleepOnHost(realMs, since);
  }
  EndIfStopped();
  lastWasInputCheck_ = false;
  RepeatHeldKey();
  session_->Play();
  LandIfJumped(wasUnseen);
}

uint64_t Machine::WaitOnHost(std::optional<uint64_t> timeoutMs) {
  // A jump goes on as headless, and lands at its moment even in the middle of a wait.
  if (const auto jump = session_->JumpingTo(); timeoutMs && jump) {
    TurnWhileUnseen(*jump);
    return std::min(*timeoutMs, *jump - now_);
  }
  const int speed = session_->Speed();
  if (!timeoutMs) return host_->WaitForInput(std::nullopt);
  const uint64_t waited = host_->WaitForInput((*timeoutMs + speed - 1) / speed);
  return std::min(*timeoutMs, waited * speed);
}

// A jump runs as fast as it goes, and its host has a turn after every UnseenTurn of
// the run's real time: a host whose platform waits for the program stays alive.
void Machine::TurnWhileUnseen(uint64_t until) {
  const auto now = std::chrono::steady_clock::now();
  if (!lastUnseenTurn_) lastUnseenTurn_ = now;
  if (now - *lastUnseenTurn_ < UnseenTurn) return;
  turnedUnseen_ = true;
  CallingHost();
  host_->RunsUnseen(now_, until);
  lastUnseenTurn_ = std::chrono::steady_clock::now();
}

// Where a jump lands, the picture is shown (a host that had turns hears that it has
// landed), and a host that stands still (a replay paused) holds it there.
void Machine::LandIfJumped(bool wasUnseen) {
  if (!session_->Landed(wasUnseen)) return;
  lastUnseenTurn_.reset();
  const auto since = std::chrono::steady_clock::now();
  Present();
  if (std::exchange(turnedUnseen_, false)) host_->RunsUnseen(now_, now_);
  SleepOnHost(0, since);
}

// A pause that follows the previous one closely begins where that one was due to
// end: the time the program and the host spend between pauses (the step's work,
// the host waking from its sleep) is taken from it, so that steps keep their pace
// as long as that time is shorter than the pause. After a wait for input, a
// stand-still or a fall behind by a whole pause, it begins now.
std::chrono::steady_clock::time_point Machine::PauseBegins(uint32_t ms) const {
  const auto now = std::chrono::steady_clock::now();
  if (lastPauseEnd_ && now - *lastPauseEnd_ < std::chrono::milliseconds(ms)) return *lastPauseEnd_;
  return now;
}

// The pause ends ms of running after it began: the time the machine stood still
// meanwhile moves its end.
void Machine::SleepOnHost(uint32_t ms, std::chrono::steady_clock::time_point since) {
  auto until = since + std::chrono::milliseconds(ms);
  lastPauseEnd_ = until;
  for (;;) {
    CallingHost();
    host_->Sleep(until);
    if (!away_ || StopSignal() != 0) return;
    until += StandStill();
    lastPauseEnd_.reset();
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

// Host input is taken only where machine time passes (a pause, a wait), so that
// a script applied at the same machine times reaches the program at the same
// input checks.
void Machine::InputCheck() {
  EndIfStopped();
  session_->Play();
  // Two checks in a row with nothing new in between: the program is waiting.
  if (lastWasInputCheck_ && inputGeneration_ == generationAtLastCheck_ && keyboard_.Empty()) {
    WaitForInput();
  }
  lastWasInputCheck_ = true;
  generationAtLastCheck_ = inputGeneration_;
}

// Waits until the input changes. A line that changes nothing is played and the
// wait goes on to the next line: the script has ended only after its last line.
void Machine::WaitForInput() {
  Present();
  const uint64_t before = inputGeneration_;
  for (;;) {
    EndIfStopped();  // a stream's read cut short by the signal has left the script without lines
    session_->ProgramWaits();
    if (inputGeneration_ != before) return;
    std::optional<uint64_t> due = session_->NextDue(), timeout;
    if (const auto repeat = typematic_.NextDue(); repeat && (!due || *repeat < *due)) due = repeat;
    if (due) timeout = *due > now_ ? *due - now_ : 0;
    if (!timeout && !host_->HasDisplay()) session_->WaitsInVain();
    session_->HostWaitBegins();
    lastPauseEnd_.reset();
    CallingHost();
    const bool wasUnseen = session_->JumpingTo().has_value();
    if (away_ && !wasUnseen) StandStill();  // costs the machine no time; a jump goes on
    now_ += WaitOnHost(timeout);
    session_->HostWaitEnded();
    RepeatHeldKey();
    CallingHost();
    host_->PollEvents();
    session_->Play();
    LandIfJumped(wasUnseen);
    if (inputGeneration_ != before) return;
  }
}

bool Machine::KeyWaiting() {
  InputCheck();
  return !keyboard_.Empty();
}

uint16_t Machine::ReadKey(KeyboardWait waiting) {
  session_->Play();
  waitsFor_ = waiting;
  while (keyboard_.Empty()) WaitForInput();
  waitsFor_ = KeyboardWait::None;
  lastWasInputCheck_ = false;
  uint16_t key = keyboard_.Pop();
  session_->Play();
  return key;
}

bool Machine::TakeCtrlBreak() {
  bool pressed = ctrlBreak_;
  ctrlBreak_ = false;
  return pressed;
}

void Machine::MouseRead() {
  session_->MouseRead();
}

void Machine::PointerWarped(int x, int y) {
  if (host_) host_->WarpPointer(x, y);
}

uint16_t Machine::Buttons() const { return MouseDriverChip.Buttons(); }

PointerPosition Machine::Pointer() const { return {MouseDriverChip.X(), MouseDriverChip.Y()}; }

void Machine::Button(MouseButton button, bool down) {
  if (down) takesInput_ = false;  // the press waits for the program to read the mouse
  if (session_->HoldsHostInput()) return;
  const auto bit = static_cast<uint16_t>(button);
  const uint16_t held = MouseDriverChip.Buttons();
  SetButtons(static_cast<uint16_t>(down ? held | bit : held & ~bit));
}

void Machine::KeyDown(uint8_t scanCode, uint8_t character) {
  if (session_->HoldsHostInput()) return;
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
  session_->Taken({.kind = TakenInput::Kind::Key, .scanCode = scanCode, .character = character});
  keyboard_.Push(scanCode, character);  // a full buffer loses the key, as on a PC
  ++inputGeneration_;
}

void Machine::PressCtrlBreak() {
  session_->Taken({.kind = TakenInput::Kind::CtrlBreak});
  // The keyboard leaves a zero word in the buffer; the console acts on the flag.
  keyboard_.Push(0, 0);
  ctrlBreak_ = true;
  ++inputGeneration_;
}

// The pointer and the buttons are new input only when what the driver reports changes.
void Machine::MovePointer(int x, int y) {
  const int oldX = MouseDriverChip.X(), oldY = MouseDriverChip.Y();
  MouseDriverChip.HostMoveTo(x, y);
  if (MouseDriverChip.X() == oldX && MouseDriverChip.Y() == oldY) return;
  ++inputGeneration_;
  session_->Taken({.kind = TakenInput::Kind::Move, .x = MouseDriverChip.X(), .y = MouseDriverChip.Y()});
}

void Machine::SetButtons(uint16_t buttons) {
  const uint16_t held = MouseDriverChip.Buttons();
  if (buttons == held) return;
  for (const uint16_t bit : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
    if ((buttons ^ held) & bit) {
      session_->Taken({.kind = buttons & bit ? TakenInput::Kind::Press : TakenInput::Kind::Release,
                       .button = bit});
    }
  }
  MouseDriverChip.SetButtons(buttons);
  ++inputGeneration_;
}

void Machine::CloseWindow() {
  session_->HostWaitEnded();  // closed in the middle of a wait: at the time it began
  session_->Taken({.kind = TakenInput::Kind::Close});
  throw ProgramExit{0};
}

void Machine::EndOnLostDisplay() {
  session_->Finish();
  if (StopSignal() != 0) EndByStopSignal();
  std::_Exit(LostDisplayExit);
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
  session_->BeforePicture();
  const bool shown = host_->HasDisplay() && !session_->JumpingTo();
  const bool kept = session_->KeepsPictures();
  if (!kept && !shown) return;
  IndexedFrame picture = ComposeIndexed();
  if (shown) host_->ShowFrame(picture);
  if (kept) session_->Keep(std::move(picture));
}

