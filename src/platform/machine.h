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
#include "session/script.h"

// Ends the program with an exit code; thrown through the program, caught by main.
struct ProgramExit {
  int code;
};

// A display lost during the run ends it with the code of graphics that could not
// start: either way there is no display to go on with. It is also the code every X
// program ends with when its server goes (Xlib's own handler calls exit(1)), and
// no success: the player did not end the run.
constexpr int LostDisplayExit = 1;

class ClipWriter;
class Recorder;

// The PC under the program. It meets its host through platform/host.h: it asks the
// Host, and takes what the host tells as HostEvents, with the rules the same on every
// host (a press waits for the program, the machine stands still while away).
class Machine : private HostEvents {
 public:
  void Attach(std::unique_ptr<Host> host, std::unique_ptr<Script> script);
  void Detach();  // back to the state at program start (tests)
  // Writes the session's input to `recorder` from now on (after Attach).
  void Record(std::unique_ptr<Recorder> recorder);
  // Writes every picture shown to `clip` from now on (after Attach).
  void Clip(std::unique_ptr<ClipWriter> clip);
  // No display: the player sees nothing, and no clip of it is left behind.
  void DiscardClip();
  // Ends the clip and the recording (Detach does too); false if either could not be
  // written whole (the reason was on stderr).
  bool EndOutputs();
  // Opens the host's display for the graphics screen; without one, no clip is left
  // behind of what the player cannot see. False, with the reason, when none can be had.
  bool OpenDisplay(std::string& whyNot);

  // Machine time in milliseconds since start: it advances only by Delay and by
  // waiting for input, the same on every host.
  uint64_t Now() const { return now_; }
  void Delay(uint32_t ms);
  // How a script plays where pauses and waits cost real time (a replay): their real
  // time is their machine time divided by `speed` (1, 2, 4 or 8); the machine time,
  // and so every picture, stays the same at every speed.
  void PlayScriptAt(int speed);
  // A jump: up to the machine time `machineMs` the script plays as fast as it goes
  // with nothing shown; the picture of that moment is shown, and it plays on.
  void PlayScriptUnseenUntil(uint64_t machineMs);
  // While the script plays, the input is the script's alone: the host's keys, mouse
  // and touches reach the program once it has ended or has been taken over.
  bool Replaying() const override { return script_ && (lineStarted_ || script_->Current()); }
  int ReplaySpeed() const { return Replaying() ? speed_ : 1; }
  // The replay stands still, as while the player is away, until it goes on. Set before
  // Attach, it holds from the run's first moment (the page's bar restarting a replay
  // that stands still).
  void PauseReplay(bool paused) override;
  // The player takes over: the script ends where it stands, the input is the host's
  // from this moment on, in real time, and the recording goes on.
  void TakeOver();

  // A stop signal was caught: the run ends with 128 + its number, through the
  // normal end, so that the clip and the recording are finished.
  void EndIfStopped();
  LocalDateTime Clock();

  // BIOS keyboard service (interrupt 16h).
  bool KeyWaiting();     // function 1: a key waits; an input check, never blocks
  uint16_t ReadKey();    // function 0: the next key, waiting for one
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
  // Where the player's screenshots go: a file not there yet, named by the local time.
  using ScreenshotNamer = std::filesystem::path (*)(const LocalDateTime& when);
  void NamePlayerScreenshots(ScreenshotNamer namer) { screenshotNamer_ = namer; }
  // The player's screenshot key: what the player sees, as a PNG where the namer says
  // (stderr says where); a recording gets a `screenshot` line with its name. The file
  // written, or an empty path when none was (stderr says why).
  std::filesystem::path PlayerScreenshot();

  // The picture the player sees now, pointer included.
  Frame Compose();
  IndexedFrame ComposeIndexed();
  void Present();  // shows the frame on the host
  // Writes a screenshot; false, with the system's reason, when it could not be written.
  bool WriteScreenshot(const std::string& path, std::string& whyNot);
  // Whether a screenshot of this run could not be written.
  bool ScreenshotLost() const { return screenshotLost_; }

  KeyboardBuffer& Keys() { return keyboard_; }

 private:
  // HostEvents: what the attached host tells.
  bool TakesInput() const override { return takesInput_; }
  bool KeyboardFull() const override { return keyboard_.Size() >= KeyboardBuffer::Capacity; }
  bool Away() const override { return away_; }
  PointerPosition Pointer() const override;
  // A key held down repeats, by the keyboard's typematic, until it goes up.
  void KeyDown(uint8_t scanCode, uint8_t character) override;
  void KeyUp(uint8_t scanCode) override;
  void CtrlBreak() override { PressCtrlBreak(); }
  void PointerAt(int x, int y) override { MovePointer(x, y); }
  void Button(MouseButton button, bool down) override;
  void Focus(bool focused) override;
  void Hidden(bool hidden) override;
  bool ReplayPaused() const override { return replayPaused_; }
  void PlayReplayAt(int speed) override { PlayScriptAt(speed); }
  std::filesystem::path ScreenshotRequested() override { return PlayerScreenshot(); }
  [[noreturn]] void Closed() override { CloseWindow(); }
  [[noreturn]] void DisplayLost() override { EndOnLostDisplay(); }

  void CallingHost() { takesInput_ = true; }  // the host may tell input again
  void SleepOnHost(uint32_t ms, std::chrono::steady_clock::time_point since);
  // While the player is away: the real time it took.
  std::chrono::steady_clock::duration StandStill();
  void NoteAway();  // the player went away or came back

  void ApplyScript();         // plays the script's lines that are due, as far as they go
  void StartLine(const ScriptLine& line);
  bool PlayLine();  // one step of the line started; false: it waits for the program
  // When the script's next line is due, if it can start by time alone.
  std::optional<uint64_t> NextLineDue() const;
  void RecordLine(const ScriptLine& line);  // host input, to the recording
  void RecordHeldLines();                   // the host input taken during a wait
  void WaitForInput();        // the program waits: host input or the script's next line
  // The host's wait for at most `timeoutMs` of machine time, at the replay's pace;
  // the machine milliseconds it took.
  uint64_t WaitOnHost(std::optional<uint64_t> timeoutMs);
  uint32_t RealPauseMs(uint32_t ms);  // a pause's real length at the replay's pace
  bool Unseen() const { return now_ < unseenUntil_ && Replaying(); }
  void LandIfJumped(bool wasUnseen);  // a jump has reached its moment: it is shown
  bool HostInputHeld() const { return !applyingScript_ && Replaying(); }
  void ReleaseWaitingClick();
  void InputCheck();          // an input check of the program
  void RepeatHeldKey();       // the typematic's repeats due by now

  std::unique_ptr<Host> host_;
  std::unique_ptr<Script> script_;
  // The script's line being played, in the PC's codes (a Type line's text in code
  // page 437), and how far it has got.
  bool lineStarted_ = false;
  ScriptLine line_{};
  std::size_t typed_ = 0;           // Type: characters pushed
  uint64_t takenTarget_ = 0;        // Type: the keys taken once the last one pushed is out
  bool clickPressed_ = false;         // Click
  bool mouseReadSincePress_ = false;  // Click
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<ClipWriter> clip_;
  bool applyingScript_ = false;  // input now comes from the script, not from the host
  int speed_ = 1;
  uint32_t pauseRemainder_ = 0;  // machine ms of the pauses not yet slept at the speed
  uint64_t unseenUntil_ = 0;
  // Host input that a host hands over while it waits is taken when the wait ends,
  // at a machine time known only then: its lines wait here.
  bool inHostWait_ = false;
  std::vector<ScriptLine> heldLines_;
  KeyboardBuffer keyboard_;
  Typematic typematic_;
  bool ctrlBreak_ = false;
  uint64_t now_ = 0;
  bool takesInput_ = true;  // no mouse button went down since the host was called
  bool focused_ = false, hadFocus_ = false, hidden_ = false, replayPaused_ = false, away_ = false;
  uint64_t inputGeneration_ = 0;  // counts every change of input
  uint64_t generationAtLastCheck_ = 0;
  bool lastWasInputCheck_ = false;
  bool screenshotLost_ = false;
  ScreenshotNamer screenshotNamer_ = nullptr;
};

extern Machine PC;
