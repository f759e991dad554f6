// Gamepads as the PC's keyboard and mouse, through SDL's game controller API,
// plugged in and out at any time: the d-pad and the left stick steer as the
// keypad does (eight directions), the right stick moves the pointer, A and B
// are the left and right mouse buttons, Start is Enter, Back is F10.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

// The keypad key (its USB HID usage) for a direction: dx and dy each -1, 0 or 1,
// y downwards; none for (0, 0).
std::optional<int> DirectionKey(int dx, int dy);
// The direction a stick points in, as a keypad key: one of eight, none near the middle.
std::optional<int> StickDirection(int x, int y);
// Pointer speed along one axis, in screens a second, for a stick's value:
// none near the middle, a whole screen a second at the end.
double StickSpeed(int value);

class Gamepads {
 public:
  Gamepads();  // starts SDL's game controller subsystem; without it no gamepad plays
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Takes a gamepad event (others are left alone) to the PC. False after a
  // mouse button went down: the events behind it wait for the program's next
  // input check, as with the mouse.
  bool Handle(const SDL_Event& event);

  // While the right stick is out of the middle the pointer moves with time:
  // the host calls MovePointer at least every StepMs.
  static constexpr int StepMs = 16;
  bool PointerMoving() const { return speedX_ != 0 || speedY_ != 0; }
  void MovePointer();  // as far as the time since the last call takes it
  // The machine stood still until now: that time does not move the pointer.
  void Resume() { movedUntil_ = std::chrono::steady_clock::now(); }

 private:
  void Button(uint8_t button, bool down);
  void Axis(uint8_t axis, int16_t value);
  void PressDirection(std::optional<int> key);

  bool started_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> open_;
  bool up_ = false, down_ = false, left_ = false, right_ = false;  // the d-pad
  int leftX_ = 0, leftY_ = 0;
  std::optional<int> leftDirection_;
  double speedX_ = 0, speedY_ = 0;  // screens a second
  double restX_ = 0, restY_ = 0;    // the part of a pixel moved but not shown yet
  std::chrono::steady_clock::time_point movedUntil_ = std::chrono::steady_clock::now();
};
