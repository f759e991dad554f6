// The emulated PC: its clock, its input (BIOS keyboard, mouse driver), the
// picture the player sees, and the host under it. One instance, `PC`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/session_hooks.h"

// Ends the program with an exit code; thrown through the program, caught by main.
struct ProgramExit {
  int code;
};

// A display lost during the run ends it with the code of graphics that could not
// start: either way there is no display to go on with. It is also the code every X
// program ends with when its server goes (Xlib's own handler calls exit(1)), and
// no success: the player did not end the run.
constexpr int LostDisplayExit = 1;

// The PC under the program. It meets its host through platform/host.h: it asks the
// Host, and takes what the host tells as HostEvents, with the rules the same on every
// host (a press waits for the program, the machine stands still while away). The
// session tools over it (session/) hear of its input, time and pictures through
// SessionHooks, and feed it through the face below: input, machine time, pictures.
class Machine : private HostEvents {
 public:
  // Runs on `host`, with the session tools `session` (none: the PC on its own), which
  // stay until Detach.
  void Attach(std::unique_ptr<Host> host, SessionHooks* session = nullptr);
  void Detach();  // back to the state at program start (tests); the tools' outputs end
  // Opens the host's display for the graphics screen; false, with the reason, when
  // none can be had.
  bool OpenDisplay(std::string& whyNot) { return host_->OpenDisplay(whyNot); }
  // Whether OpenDisplay will open one, found out before anything shows.
  bool CanOpenDisplay(std::string& whyNot) { return host_->CanOpenDisplay(whyNot); }

  // Machine time in milliseconds since start: it advances only by Delay and by
  // waiting for input, the same on every host.
  uint64_t Now() const { return now_; }
  void Delay(uint32_t ms);
  // The replay stands still, as while the player is away, until it goes on. Set before
  // Attach, it holds from the run's first moment (the page's bar restarting a replay
  // that stands still).
  void PauseReplay(bool paused) override;
  // A stop signal was caught: the run ends with 128 + its number, through the
  // normal end, so that the clip and the recording are finished.
  void EndIfStopped();
  LocalDateTime Clock();

  // BIOS keyboard service (interrupt 16h).
  bool KeyWaiting();     // function 1: a key waits; an input check, never blocks
  // function 0: the next key, waiting for one; `waiting` says for what (a line's
  // key waits for text when the line is kept).
  uint16_t ReadKey(KeyboardWait waiting = KeyboardWait::Key);
  // Ctrl-Break: set by the keyboard, taken by the console.
  bool TakeCtrlBreak();

  // Called by the mouse driver.
  void MouseRead();                // function 3 was called
  void PointerWarped(int x, int y);  // function 4 moved the pointer

  // Input, from the script (and, behind HostEvents, from the host).
  void PressKey(uint8_t scanCode, uint8_t character);
  void PressCtrlBreak();
  void MovePointer(int x, int y);
  void SetButtons(uint16_t buttons);
  [[noreturn]] void CloseWindow();
  // The host lost its display in the middle of one of its calls (the X server gone),
  // where the run cannot unwind through the host's library: the input taken so far is
  // recorded, the clip and the recording are finished, and the process ends at once
  // with LostDisplayExit (by the stop signal, were one caught first), leaving the
  // statics alone, as the host's would tear down the display that is gone.
  [[noreturn]] void EndOnLostDisplay();
  // The picture the player sees now, pointer included.
  Frame Compose();
  IndexedFrame ComposeIndexed();
  void Present();  // shows the frame on the host

  KeyboardBuffer& Keys() { return keyboard_; }
  uint16_t Buttons() const;  // the mouse's, held

 private:
  // HostEvents: what the attached host tells.
  bool TakesInput() const override { return takesInput_; }
  bool KeyboardFull() const override { return keyboard_.Size() >= KeyboardBuffer::Capacity; }
  bool Away() const override { return away_; }
  PointerPosition Pointer() const override;
  KeyboardWait WaitsFor() const override { return waitsFor_; }
  // A key held down repeats, by the keyboard's typematic, until it goes up.
  void KeyDown(uint8_t scanCode, uint8_t character) override;
  void KeyUp(uint8_t scanCode) override;
  void CtrlBreak() override {
    if (!session_->HoldsHostInput()) PressCtrlBreak();
  }
  void PointerAt(int x, int y) override {
    if (!session_->HoldsHostInput()) MovePointer(x, y);
  }
  void Button(MouseButton button, bool down) override;
  void Focus(bool focused) override;
  void Hidden(bool hidden) override;
  bool Replaying() const override { return session_->Replaying(); }
  bool ReplayPaused() const override { return replayPaused_; }
  void PlayReplayAt(int speed) override { session_->PlayAt(speed); }
  std::filesystem::path ScreenshotRequested() override { return session_->PlayerScreenshot(); }
  [[noreturn]] void Closed() override { CloseWindow(); }
  [[noreturn]] void DisplayLost() override { EndOnLostDisplay(); }

  void CallingHost() { takesInput_ = true; }  // the host may tell input again
  std::chrono::steady_clock::time_point PauseBegins(uint32_t ms) const;
  void SleepOnHost(uint32_t ms, std::chrono::steady_clock::time_point since);
  // While the player is away: the real time it took.
  std::chrono::steady_clock::duration StandStill();
  void NoteAway();  // the player went away or came back

  void WaitForInput();        // the program waits: host input or the script's next line
  // The host's wait for at most `timeoutMs` of machine time, at the replay's pace;
  // the machine milliseconds it took.
  uint64_t WaitOnHost(std::optional<uint64_t> timeoutMs);
  void TurnWhileUnseen(uint64_t until);  // a jump to `until` gives the host its turn when due
  void LandIfJumped(bool wasUnseen);  // a jump has reached its moment: it is shown
  void InputCheck();          // an input check of the program
  void RepeatHeldKey();       // the typematic's repeats due by now

  std::unique_ptr<Host> host_;
  struct NoTools final : SessionHooks {} noTools_;  // the PC on its own
  SessionHooks* session_ = &noTools_;
  KeyboardBuffer keyboard_;
  Typematic typematic_;
  bool ctrlBreak_ = false;
  uint64_t now_ = 0;
  bool takesInput_ = true;  // no mouse button went down since the host was called
  KeyboardWait waitsFor_ = KeyboardWait::None;  // while ReadKey waits
  bool focused_ = false, hadFocus_ = false, hidden_ = false, replayPaused_ = false, away_ = false;
  uint64_t inputGeneration_ = 0;  // counts every change of input
  uint64_t generationAtLastCheck_ = 0;
  bool lastWasInputCheck_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastPauseEnd_;  // when the last pause was due to end
  // A jump under way: when the host last had its turn (or the jump began), and
  // whether it has had one.
  std::optional<std::chrono::steady_clock::time_point> lastUnseenTurn_;
  bool turnedUnseen_ = false;
};
