// The contract between the emulated PC and the host it runs on: the place to start
// for a new host. It goes both ways:
//
//   Host        what the PC asks of a host: a display, pictures shown, pauses and waits
//               in real time, turns while it runs unseen, the local clock, the pointer
//               moved.
//   HostEvents  what a host may tell the PC: keys, the pointer and the buttons, the
//               player's screenshot key, the window closed, away and back, the display
//               lost. The PC hands it to the host when it attaches it (Host::Attach).
//
// A host is the glue to its platform alone (SDL, the browser, none at all); the rules
// that are the same on every host are the PC's, behind HostEvents:
//   - A press waits for the program: after a mouse button went down the PC takes no
//     more input until it next calls the host (TakesInput), so that a quick click is
//     never released before the program has read the mouse. The host keeps the rest.
//   - The machine stands still while the player is away (Focus, Hidden) or a replay is
//     paused (PauseReplay): the PC stops the machine time, asks the host to serve only
//     its own events (ServeWhileAway), counts none of that time into a pause or a
//     wait, and has the host say so in its title (ShowStopped).
//   - The keyboard buffer holds what a PC's holds; a full one loses a key (KeyboardFull).
//   - The machine time is the PC's (it moves only by the program's pauses and waits,
//     the same on every host); a host never counts it.
//   - A run unseen (a replay's jump) takes no real time for its pauses and waits, and
//     gives the host a turn now and then (RunsUnseen), the same on every host.
//
// The headless host (hosts/headless_host.cpp) is the reference: nothing to show, no
// real time, no events. A new host is one file under hosts/ with a factory in
// hosts/hosts.h and a line where the program chooses its host (shell/run.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/picture.h"

// The local date and time, as the PC's clock keeps it.
struct LocalDateTime {
  int year = 1980, month = 1, day = 1, dayOfWeek = 2;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The mouse driver's buttons, by their bits in its button state.
enum class MouseButton : uint16_t { Left = 1, Right = 2, Middle = 4 };

// What the program waits for while it blocks on the keyboard: nothing (it runs, or it
// checks the keys and the mouse without waiting), a key (a key read, or a line it does
// not keep, where Enter goes on), or text (a line it keeps, such as a name).
enum class KeyboardWait { None, Key, Text };

// Where the mouse driver's pointer is, in screen pixels.
struct PointerPosition {
  int x = 0, y = 0;
};

// What a host may tell the PC, from inside the PC's calls of the host (Sleep,
// WaitForInput, PollEvents, ServeWhileAway) or from its own callbacks while one of them
// runs: input told then is taken at the machine time the call ends at.
class HostEvents {
 public:
  // Whether the PC takes more input now: false once a mouse button went down, until the
  // PC next calls the host. A host leaves what it has not told yet in its own queue.
  virtual bool TakesInput() const = 0;
  // Whether the keyboard buffer is full, so that a key pressed now is lost, as on a PC.
  // Text that comes all at once (pasted, from a device's keyboard) waits for room.
  virtual bool KeyboardFull() const = 0;
  // Whether the machine stands still: the player is away, or a replay is paused.
  virtual bool Away() const = 0;
  virtual PointerPosition Pointer() const = 0;
  // What the program waits for now, for a host that offers a stand-in where the player
  // has no keyboard: a tap that is Enter, the device's own keyboard for text.
  virtual KeyboardWait WaitsFor() const = 0;

  // A key went down: its PC scan code and the character it gives (0 for none; a scan
  // code 0 for text that came without a key). Each call is one press into the keyboard
  // buffer: a host reports a key held down once (never its own repeats: the PC's
  // keyboard repeats a held key itself), and its release with KeyUp; a press that is
  // no held key (a tap, text from an input method) is a KeyDown and its KeyUp at once.
  virtual void KeyDown(uint8_t scanCode, uint8_t character) = 0;
  // A key went up.
  virtual void KeyUp(uint8_t scanCode) = 0;
  virtual void CtrlBreak() = 0;  // Ctrl-Break (Ctrl-Pause)
  // The pointer went to a pixel of the screen (kept inside the driver's limits).
  virtual void PointerAt(int x, int y) = 0;
  virtual void Button(MouseButton button, bool down) = 0;

  // The host's keyboard focus came or went, and whether its display is hidden
  // (minimized, a page in the background). The player is away when it is hidden, or
  // when the focus is gone that it had (a window that never had it runs on). A host
  // that runs on regardless tells neither.
  virtual void Focus(bool focused) = 0;
  virtual void Hidden(bool hidden) = 0;

  // A script plays (a replay): the host's keys, mouse and touches do not reach the
  // program until it has ended or the player has taken over; a host's own replay keys
  // pause it (the machine stands still as while away) and set its speed (1, 2, 4, 8).
  virtual bool Replaying() const = 0;
  virtual bool ReplayPaused() const = 0;
  virtual void PauseReplay(bool paused) = 0;
  virtual void PlayReplayAt(int speed) = 0;

  // The player's screenshot key: the file written, or an empty path (stderr says why).
  virtual std::filesystem::path ScreenshotRequested() = 0;
  // The player closed the window: the run ends normally.
  [[noreturn]] virtual void Closed() = 0;
  // The display went in the middle of a host's own call (the X server gone), where the
  // run cannot unwind through the host's library: the outputs are finished and the
  // process ends at once.
  [[noreturn]] virtual void DisplayLost() = 0;

 protected:
  ~HostEvents() = default;
};

// How much real time a run unseen takes between two turns of its host: a page paints
// at every frame or two, and the run loses little to the turns.
inline constexpr std::chrono::milliseconds UnseenTurn{30};

// What the PC asks of a host.
class Host {
 public:
  virtual ~Host() = default;
  // The PC takes this host on: from now on the host tells `pc` what happens, for as
  // long as the host lives.
  virtual void Attach(HostEvents& pc) = 0;

  // Opens what shows the graphics screen; false, with the reason, when none can be had.
  virtual bool OpenDisplay(std::string& whyNot) = 0;
  // Whether OpenDisplay will open one, found out before anything shows (the window
  // host connects to its desktop, and the window opens later): the run asks first, so
  // that one that can show nothing starts none of its outputs. False, with the reason.
  virtual bool CanOpenDisplay(std::string& whyNot) { return OpenDisplay(whyNot); }
  // Whether pictures are shown at all (the headless host keeps none).
  virtual bool HasDisplay() const { return true; }
  // Takes the picture to show, as palette indices and the 16 colours shown (a host
  // converts them into its own pixels); it reaches the screen in the pause or wait that
  // follows. The picture is the caller's again once this returns.
  virtual void ShowFrame(const IndexedFrame& frame) = 0;
  // The machine stands still (stopped) or runs again: the host says so where it can,
  // its title becoming `title`.
  virtual void ShowStopped(bool stopped, const char* title) = 0;

  // The program pauses until `until` (in real time): returns then, serving the host's
  // events meanwhile; or at once when the player is away (HostEvents::Away), for the
  // PC to stand still and pause again for what is left. The machine time already
  // stands at the pause's end.
  virtual void Sleep(std::chrono::steady_clock::time_point until) = 0;
  // The program waits for input: blocks until host input may be pending, for timeoutMs
  // (if given) or until the player is away, telling nothing. Returns the milliseconds
  // the wait took, rounded up (a wait that ends on input is never free); the PC adds
  // them to its clock, at most timeoutMs. Headless: timeoutMs at once.
  virtual uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) = 0;
  // Tells the PC the pending host input, without waiting.
  virtual void PollEvents() = 0;
  // The player is away: blocks until a host event came, and serves it. False when the
  // host cannot wait for one (the machine then runs on).
  virtual bool ServeWhileAway() = 0;
  // The machine stood still until now: time the host measures itself (a pointer moved
  // by a stick) starts again from here.
  virtual void Resumed() {}
  // The machine runs unseen, as fast as it goes, at machine time `now` on its way to
  // `until` (a replay's jump): the PC calls this every UnseenTurn of real time
  // meanwhile, and once more where the run lands (`now` and `until` both that moment),
  // for a host whose platform waits for the program (a page's thread: its painting,
  // timers and clicks) to give it a turn and to show how far the run has come. A host
  // may tell its pending input then, as in PollEvents. Other hosts do nothing.
  virtual void RunsUnseen(uint64_t /*now*/, uint64_t /*until*/) {}

  // The local date and time when the machine time is machineMs.
  virtual LocalDateTime Clock(uint64_t machineMs) = 0;
  // The program moved the mouse driver's pointer: the host pointer follows, where it can.
  virtual void WarpPointer(int x, int y) = 0;
};
