#include "hosts/gamepad_play.h"

#include <cmath>
#include <numbers>

#include "platform/graphics_device.h"
#include "platform/pc_keys.h"

namespace {

constexpr int StickMax = 32767;
constexpr int DirectionDeadZone = StickMax / 2;  // steering wants a clear push
constexpr int PointerDeadZone = 8000;            // sticks rest a little off the middle

}  // namespace

std::optional<int> DirectionKey(int dx, int dy) {
  // The keypad: 7 8 9 / 4 5 6 / 1 2 3.
  static constexpr int Keypad[3][3] = {
      {HidUsage::Keypad7, HidUsage::Keypad8, HidUsage::Keypad9},
      {HidUsage::Keypad4, 0, HidUsage::Keypad6},
      {HidUsage::Keypad1, HidUsage::Keypad2, HidUsage::Keypad3}};
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return std::nullopt;
  // Rows go by dy and columns by dx, both shifted by one: up and right, (1, -1), is Keypad[0][2],
  // the 9.
  return Keypad[dy + 1][dx + 1];
}

std::optional<int> StickDirection(int x, int y) {
  if (std::hypot(double(x), double(y)) < DirectionDeadZone) return std::nullopt;
  // Eight sectors of 45 degrees, centred on the directions.
  const double eighths = std::atan2(double(y), double(x)) / (std::numbers::pi / 4);
  // The rounded angle runs from -4 to 4, and adding 8 keeps the remainder from going negative: up
  // is -2 and becomes 6, while -4 and 4 both become 4, left.
  const int sector = static_cast<int>(std::lround(eighths) + 8) % 8;  // 0 right, 2 down
  static constexpr int Dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int Dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  return DirectionKey(Dx[sector], Dy[sector]);
}

double StickSpeed(int value) {
  const int beyond = std::abs(value) - PointerDeadZone;
  if (beyond <= 0) return 0;
  // The cap is for -32768, which lies one beyond StickMax. A value of 20000 gives 12000 / 24767,
  // about 0.48 screens a second.
  const double speed = std::min(1.0, double(beyond) / (StickMax - PointerDeadZone));
  return value < 0 ? -speed : speed;
}

void GamepadPlay::PressKey(int usage) {
  const std::optional<PcKey> key = NonTextKey(usage);
  pc_.KeyDown(key->scanCode, key->character);
  pc_.KeyUp(key->scanCode);  // a press, not a key held: the pad's keys do not repeat
}

void GamepadPlay::Button(PadButton button, bool down) {
  switch (button) {
    case PadButton::A: return pc_.Button(MouseButton::Left, down);
    case PadButton::B: return pc_.Button(MouseButton::Right, down);
    case PadButton::Start: if (down) PressKey(HidUsage::Enter); return;
    case PadButton::Back: if (down) PressKey(HidUsage::F10); return;
    case PadButton::Up: up_ = down; break;
    case PadButton::Down: down_ = down; break;
    case PadButton::Left: left_ = down; break;
    case PadButton::Right: right_ = down; break;
  }
  // A d-pad button going down steers where all the held ones point together;
  // letting one go steers nowhere, as with two keys of the keypad.
  if (!down) return;
  if (const auto key = DirectionKey(int{right_} - int{left_}, int{down_} - int{up_})) PressKey(*key);
}

void GamepadPlay::Axis(PadAxis axis, int value) {
  switch (axis) {
    case PadAxis::LeftX: leftX_ = value; break;
    case PadAxis::LeftY: leftY_ = value; break;
    case PadAxis::RightX:
    case PadAxis::RightY:
      MovePointer();  // the old speed up to now
      (axis == PadAxis::RightX ? speedX_ : speedY_) = StickSpeed(value);
      return;
  }
  // The left stick steers when it comes to point somewhere new.
  const std::optional<int> direction = StickDirection(leftX_, leftY_);
  // A stick held in one direction presses once. Back in the middle leftDirection_ is emptied, so
  // the same push counts as new again.
  if (direction && direction != leftDirection_) PressKey(*direction);
  leftDirection_ = direction;
}

void GamepadPlay::MovePointer() {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - movedUntil_).count();
  movedUntil_ = now;
  if (!PointerMoving()) return;
  const PointerPosition at = pc_.Pointer();
  const double x = at.x + restX_ + speedX_ * ScreenWidth * seconds;
  const double y = at.y + restY_ + speedY_ * ScreenHeight * seconds;
  const double wholeX = std::floor(x), wholeY = std::floor(y);
  restX_ = x - wholeX;
  restY_ = y - wholeY;
  if (wholeX != at.x || wholeY != at.y) pc_.PointerAt(static_cast<int>(wholeX), static_cast<int>(wholeY));
}
