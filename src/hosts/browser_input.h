// The page's keyboard, mouse, touch screen and gamepads as the PC's, and the
// page's own controls (zw_press_code, zw_type_character): the browser's events are
// queued and delivered at the program's input checks, where gamepads are polled.
#pragma once

#include <emscripten/html5.h>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "hosts/browser_canvas.h"
#include "hosts/gamepad_play.h"

class BrowserInput {
 public:
  // Listens to the page's keyboard and to the mouse and touches on the canvas, for `pc`.
  BrowserInput(const BrowserCanvas& canvas, HostEvents& pc);
  ~BrowserInput();
  BrowserInput(const BrowserInput&) = delete;
  BrowserInput& operator=(const BrowserInput&) = delete;

  // The page's controls: the key of a KeyboardEvent code; a character typed on the
  // device's keyboard (false: the game has no such character).
  void PressCode(const char* code);
  bool TypeCharacter(char32_t character);

  bool Pending() const { return !inputs_.empty(); }
  // Tells the PC the queued input while it takes input, and what the gamepads have
  // done since the last time.
  void Deliver();
  // The page ends the run (to play a recording into a fresh one), as the window's
  // close button does: at the next input check, a recording's `close` line included.
  void Close() { Queue({Input::Kind::Close}); }

  // Gamepads are polled only while one is connected, at least every StepMs.
  static constexpr int StepMs = GamepadPlay::StepMs;
  bool GamepadsConnected() const { return !gamepadsConnected_.empty(); }
  // The machine stood still until now: that time does not move the pointer.
  void Resume() { gamepads_.Resume(); }

 private:
  // One input event, kept until the program's next input check takes it.
  struct Input {
    // Key: pressed and released at once; KeyDown: held until its KeyUp (a: the scan code).
    enum class Kind { Key, KeyDown, KeyUp, CtrlBreak, Move, Button, Close } kind;
    int a = 0, b = 0;  // Key: scan code, character; Move: x, y; Button: its MouseButton, down
    bool waitsForRoom = false;  // a typed key waits while the keyboard buffer is full
  };

  // The finger that is the mouse: where it went down, and whether it has moved since.
  struct Finger {
    long id = 0, x = 0, y = 0;
    bool dragged = false;
  };

  void Queue(Input input);
  void Deliver(const Input& input);
  static EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL KeyUp(int, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* event, void* self);
  static EM_BOOL Touch(int type, const EmscriptenTouchEvent* event, void* self);
  // Queues a move to the screen pixel under a point of the canvas; false off the picture.
  bool PointAt(long targetX, long targetY);
  // A tap on the picture: Enter where the program waits for a key, the device's
  // keyboard where it waits for text, a left click elsewhere.
  void Tap();
  static EM_BOOL Gamepad(int type, const EmscriptenGamepadEvent* event, void* self);
  // False once the PC takes no more input.
  bool PollGamepads();

  // A gamepad's buttons and axes of the standard layout, as last played.
  struct PadState {
    std::array<bool, 8> buttons{};
    std::array<int, 4> axes{};
  };

  const BrowserCanvas& canvas_;
  HostEvents& pc_;
  std::deque<Input> inputs_;
  int held_ = 0;  // the mouse's buttons down, as the events queued so far leave them
  std::optional<Finger> finger_;
  std::set<long> gamepadsConnected_;
  std::map<long, PadState> pads_;  // by the browser's index
  GamepadPlay gamepads_;
};
