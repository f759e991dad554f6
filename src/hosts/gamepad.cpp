/*
 * Feeds SDL controller events into one GamepadPlay, shared by every connected pad, so which pad an
 * event came from makes no difference. SDL reports buttons and sticks only for opened controllers,
 * so Handle opens each one as it is added and keeps it in open_ until it is removed or the object
 * is destroyed. Buttons and axes without a counterpart, such as the triggers, are dropped.
 */
#include "hosts/gamepad.h"

#include <optional>

namespace {

std::optional<PadButton> ButtonOf(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::Right;
    default: return std::nullopt;
  }
}

std::optional<PadAxis> AxisOf(uint8_t axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return PadAxis::RightY;
    default: return std::nullopt;
  }
}

}  // namespace

Gamepads::Gamepads(HostEvents& pc)
    : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0), play_(pc) {}

Gamepads::~Gamepads() {
  // Controllers are closed while the subsystem still runs; SDL counts subsystem starts, so only a
  // successful one is undone.
  for (const auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Every gamepad there at start comes this way too.
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
        // The added event carries a device index, which shifts as pads come and go, but the
        // removed event carries the instance ID, so that is the key.
        open_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))] = controller;
      }
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (const auto found = open_.find(event.cdevice.which); found != open_.end()) {
        SDL_GameControllerClose(found->second);
        open_.erase(found);
      }
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (const auto button = ButtonOf(event.cbutton.button)) {
        play_.Button(*button, event.type == SDL_CONTROLLERBUTTONDOWN);
      }
      return;
    case SDL_CONTROLLERAXISMOTION:
      if (const auto axis = AxisOf(event.caxis.axis)) play_.Axis(*axis, event.caxis.value);
      return;
    default: return;
  }
}
