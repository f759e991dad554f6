// A gamepad's buttons and sticks as the PC's keyboard and mouse, whatever reports
// them (SDL's game controllers in the window, the browser's Gamepad API in the
// page): the d-pad and the left stick steer as the keypad does (eight directions),
// the right stick moves the pointer, A and B are the left and right mouse buttons,
// Start is Enter, Back is F10.
#pragma once

#include <chrono>
#include <optional>

#include "platform/host.h"

// The keypad key (its USB HID usage) for a direction: dx and dy each -1, 0 or 1,
// y downwards; none for (0, 0).
std::optional<int> DirectionKey(int dx, int dy);
// The direction a stick points in, as a keypad key: one of eight, none near the middle.
std::optional<int> StickDirection(int x, int y);
// Pointer speed along one axis, in screens a second, for a stick's value:
// none near the middle, a whole screen a second at the end.
double StickSpeed(int value);

// The buttons and axes of the standard layout that both SDL and the browser know.
enum class PadButton { A, B, Back, Start, Up, Down, Left, Right };
enum class PadAxis { LeftX, LeftY, RightX, RightY };

// Every gamepad plays on one set of buttons and sticks, told to the PC through HostEvents.
class GamepadPlay {
 public:
  explicit GamepadPlay(HostEvents& pc) : pc_(pc) {}

  // A and B are mouse buttons: what comes behind one going down waits while the PC
  // takes no input (HostEvents::TakesInput), as with the mouse.
  void Button(PadButton button, bool down);
  // A stick's axis from -32768 to 32767.
  void Axis(PadAxis axis, int value);

  // While the right stick is out of the middle the pointer moves with time:
  // the host calls MovePointer at least every StepMs.
  static constexpr int StepMs = 16;
  bool PointerMoving() const { return speedX_ != 0 || speedY_ != 0; }
  void MovePointer();  // as far as the time since the last call takes it
  // The machine stood still until now: that time does not move the pointer.
  void Resume() { movedUntil_ = std::chrono::steady_clock::now(); }

 private:
  void PressKey(int usage);

  HostEvents& pc_;
  bool up_ = false, down_ = false, left_ = false, right_ = false;  // the d-pad
  int leftX_ = 0, leftY_ = 0;
  std::optional<int> leftDirection_;
  double speedX_ = 0, speedY_ = 0;  // screens a second
  double restX_ = 0, restY_ = 0;    // the part of a pixel moved but not shown yet
  std::chrono::steady_clock::time_point movedUntil_ = std::chrono::steady_clock::now();
};
