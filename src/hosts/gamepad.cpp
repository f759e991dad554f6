#include "hosts/gamepad.h"

#include <cmath>
#include <numbers>

#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc_keys.h"

namespace {

constexpr int StickMax = 32767;
constexpr int DirectionDeadZone = StickMax / 2;  // steering wants a clear push
constexpr int PointerDeadZone = 8000;            // sticks rest a little off the middle

constexpr uint16_t LeftButton = 1, RightButton = 2;

}  // namespace

std::optional<int> DirectionKey(int dx, int dy) {
  // The keypad: 7 8 9 / 4 5 6 / 1 2 3.
  static constexpr int Keypad[3][3] = {
      {HidUsage::Keypad7, HidUsage::Keypad8, HidUsage::Keypad9},
      {HidUsage::Keypad4, 0, HidUsage::Keypad6},
      {HidUsage::Keypad1, HidUsage::Keypad2, HidUsage::Keypad3}};
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return std::nullopt;
  return Keypad[dy + 1][dx + 1];
}

std::optional<int> StickDirection(int x, int y) {
  if (std::hypot(double(x), double(y)) < DirectionDeadZone) return std::nullopt;
  // Eight sectors of 45 degrees, centred on the directions.
  const double eighths = std::atan2(double(y), double(x)) / (std::numbers::pi / 4);
  const int sector = static_cast<int>(std::lround(eighths) + 8) % 8;  // 0 right, 2 down
  static constexpr int Dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int Dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  return DirectionKey(Dx[sector], Dy[sector]);
}

double StickSpeed(int value) {
  const int beyond = std::abs(value) - PointerDeadZone;
  if (beyond <= 0) return 0;
  const double speed = std::min(1.0, double(beyond) / (StickMax - PointerDeadZone));
  return value < 0 ? -speed : speed;
}

Gamepads::Gamepads() : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}

Gamepads::~Gamepads() {
  for (const auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Every gamepad there at start comes this way too.
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
        open_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))] = controller;
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (const auto found = open_.find(event.cdevice.which); found != open_.end()) {
        SDL_GameControllerClose(found->second);
        open_.erase(found);
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      Button(event.cbutton.button, down);
      const bool mouse = event.cbutton.button == SDL_CONTROLLER_BUTTON_A ||
                         event.cbutton.button == SDL_CONTROLLER_BUTTON_B;
      return !(mouse && down);
    }
    case SDL_CONTROLLERAXISMOTION: Axis(event.caxis.axis, event.caxis.value); return true;
    default: return true;
  }
}

void Gamepads::Button(uint8_t button, bool down) {
  auto pressKey = [](int usage) {
    const std::optional<PcKey> key = NonTextKey(usage);
    PC.PressKey(key->scanCode, key->character);
  };
  auto mouse = [down](uint16_t bit) {
    const uint16_t held = MouseDriverChip.Buttons();
    PC.SetButtons(static_cast<uint16_t>(down ? held | bit : held & ~bit));
  };
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: mouse(LeftButton); return;
    case SDL_CONTROLLER_BUTTON_B: mouse(RightButton); return;
    case SDL_CONTROLLER_BUTTON_START: if (down) pressKey(HidUsage::Enter); return;
    case SDL_CONTROLLER_BUTTON_BACK: if (down) pressKey(HidUsage::F10); return;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: up_ = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: down_ = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: left_ = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: right_ = down; break;
    default: return;
  }
  // A d-pad button going down steers where all the held ones point together;
  // letting one go steers nowhere, as with two keys of the keypad.
  if (down) PressDirection(DirectionKey(int{right_} - int{left_}, int{down_} - int{up_}));
}

void Gamepads::Axis(uint8_t axis, int16_t value) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: leftX_ = value; break;
    case SDL_CONTROLLER_AXIS_LEFTY: leftY_ = value; break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
    case SDL_CONTROLLER_AXIS_RIGHTY:
      MovePointer();  // the old speed up to now
      (axis == SDL_CONTROLLER_AXIS_RIGHTX ? speedX_ : speedY_) = StickSpeed(value);
      return;
    default: return;
  }
  // The left stick steers when it comes to point somewhere new.
  const std::optional<int> direction = StickDirection(leftX_, leftY_);
  if (direction != leftDirection_) PressDirection(direction);
  leftDirection_ = direction;
}

void Gamepads::PressDirection(std::optional<int> key) {
  if (!key) return;
  const std::optional<PcKey> code = NonTextKey(*key);
  PC.PressKey(code->scanCode, code->character);
}

void Gamepads::MovePointer() {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - movedUntil_).count();
  movedUntil_ = now;
  if (!PointerMoving()) return;
  const double x = MouseDriverChip.X() + restX_ + speedX_ * ScreenWidth * seconds;
  const double y = MouseDriverChip.Y() + restY_ + speedY_ * ScreenHeight * seconds;
  const double wholeX = std::floor(x), wholeY = std::floor(y);
  restX_ = x - wholeX;
  restY_ = y - wholeY;
  if (wholeX != MouseDriverChip.X() || wholeY != MouseDriverChip.Y()) {
    PC.MovePointer(static_cast<int>(wholeX), static_cast<int>(wholeY));
  }
}
