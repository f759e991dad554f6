// Gamepads in the window, through SDL's game controller API, plugged in and out
// at any time, played as gamepad_play says.
#pragma once

#include <SDL.h>

#include <map>

#include "hosts/gamepad_play.h"

class Gamepads {
 public:
  explicit Gamepads(HostEvents& pc);  // starts SDL's game controller subsystem; without it no gamepad plays
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Tells the PC a gamepad event (others are left alone).
  void Handle(const SDL_Event& event);

  static constexpr int StepMs = GamepadPlay::StepMs;
  bool PointerMoving() const { return play_.PointerMoving(); }
  void MovePointer() { play_.MovePointer(); }
  void Resume() { play_.Resume(); }

 private:
  bool started_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> open_;
  GamepadPlay play_;
};
