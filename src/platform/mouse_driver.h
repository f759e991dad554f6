// The emulated mouse driver behind interrupt 33h. One instance, `MouseDriverChip`.
#pragma once

#include <array>
#include <cstdint>

struct MouseRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  const uint16_t* esdx = nullptr;  // function 9: the screen mask, then the cursor mask
};

struct PointerShape {
  std::array<uint16_t, 16> screenMask{};
  std::array<uint16_t, 16> cursorMask{};
  int hotSpotX = 0, hotSpotY = 0;
};

class MouseDriver {
 public:
  // Interrupt 33h: the function number in AX.
  void Interrupt(MouseRegisters& registers);

  // What the rest of the PC sees and does.
  void SetInstalled(bool installed) { installed_ = installed; }
  bool PointerVisible() const { return installed_ && visibility_ == 0; }
  int X() const { return x_; }
  int Y() const { return y_; }
  uint16_t Buttons() const { return buttons_; }
  const PointerShape& Shape() const { return shape_; }
  // The host's pointer and buttons; the position is kept inside the limits.
  void HostMoveTo(int x, int y);
  void SetButtons(uint16_t buttons) { buttons_ = buttons; }
  // Lays the pointer over a 640 x 480 picture of palette indices.
  void DrawPointer(uint8_t* pixels, int width, int height) const;
  void Reset();  // back to the state at program start

 private:
  void Clamp();
  bool installed_ = true;
  int visibility_ = -1;
  int x_ = 320, y_ = 240;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 479;
  uint16_t buttons_ = 0;
  PointerShape shape_{};
};
