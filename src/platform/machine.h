// The emulated PC: its clock, its input (BIOS keyboard, mouse driver), the
// picture the player sees, and the host backend under it. One instance, `PC`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "session/picture.h"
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

struct LocalDateTime {
  int year = 1980, month = 1, day = 1, dayOfWeek = 2;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class ClipWriter;
class Recorder;

// The host under the emulated PC: the whole contract of a backend.
//
// The machine keeps the machine time (see Machine::Now); a backend never counts
// it. It only shows frames, pauses and waits in real time where it has to, says
// how long a wait really took, and hands host input to the PC (PressKey,
// MovePointer, SetButtons, ...) when the machine asks for it.
class Backend {
 public:
  virtual ~Backend() = default;
  // Opens what shows the graphics screen; false, with the reason, when none can be had.
  virtual bool OpenDisplay(std::string& whyNot) = 0;
  // Whether frames are shown at all (the headless machine keeps its screen in memory).
  virtual bool HasDisplay() const { return true; }
  // Takes the picture to show, as palette indices and the 16 colours shown (a
  // host converts them into its own pixels); it reaches the screen in the pause
  // or wait that follows. The frame is the caller's again once this returns.
  virtual void ShowFrame(const IndexedFrame& frame) = 0;
  // The program pauses for ms milliseconds from `since` (when it began its pause):
  // returns then, keeping the host responsive. The machine time already stands at
  // the pause's end, so input delivered meanwhile is taken at that moment.
  virtual void Sleep(uint32_t ms, std::chrono::steady_clock::time_point since) = 0;
  // The program waits for input: blocks until host input may be pending, or for
  // timeoutMs (if given), without delivering anything. Returns the milliseconds
  // the wait took, rounded up (a wait that ends on input is never free); the
  // machine adds them to its clock, at most timeoutMs. Headless: timeoutMs at once.
  virtual uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) = 0;
  // Delivers pending host input to the PC without waiting.
  virtual void PollEvents() = 0;
  // The local date and time when the machine time is machineMs.
  virtual LocalDateTime Clock(uint64_t machineMs) = 0;
  // The program moved the mouse driver's pointer: the host pointer follows, where it can.
  virtual void WarpPointer(int x, int y) = 0;
};

class Machine {
 public:
  void Attach(std::unique_ptr<Backend> backend, std::unique_ptr<Script> script);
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
  Backend& Host() { return *backend_; }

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
  bool Replaying() const { return script_ && (lineStarted_ || script_->Current()); }
  int ReplaySpeed() const { return Replaying() ? speed_ : 1; }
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

  // Host input, from the window backend or the script.
  void PressKey(uint8_t scanCode, uint8_t character);  // pressed and released
  // A host key goes down (never the host's own repeats: the typematic repeats it)
  // and up again.
  void KeyDown(uint8_t scanCode, uint8_t character);
  void KeyUp(uint8_t scanCode);
  void PressCtrlBreak();
  void MovePointer(int x, int y);
  void SetButtons(uint16_t buttons);
  [[noreturn]] void CloseWindow();
  // The host lost its display in the middle of one of its calls (the X server gone),
  // where the run cannot unwind through the host's library: the input taken so far is
  // recorded, the clip and the recording are finished, and the process ends at once
  // with LostDisplayExit (by the stop signal, were one caught first), leaving the
  // statics alone, as the backend's would tear down the display that is gone.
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

  std::unique_ptr<Backend> backend_;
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
  // Host input that a backend hands over while it waits is taken when the wait ends,
  // at a machine time known only then: its lines wait here.
  bool inHostWait_ = false;
  std::vector<ScriptLine> heldLines_;
  KeyboardBuffer keyboard_;
  Typematic typematic_;
  bool ctrlBreak_ = false;
  uint64_t now_ = 0;
  uint64_t inputGeneration_ = 0;  // counts every change of input
  uint64_t generationAtLastCheck_ = 0;
  bool lastWasInputCheck_ = false;
  bool screenshotLost_ = false;
  ScreenshotNamer screenshotNamer_ = nullptr;
};

extern Machine PC;
