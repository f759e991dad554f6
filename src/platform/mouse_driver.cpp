/*
 * Answers the program's mouse calls from one small state: position, limits, buttons, shape and a
 * show/hide counter. Program calls and host moves write the same position, and Clamp brings it
 * back inside the limits. Functions 0 and 4 also report the new position through PointerWarped; a
 * host move does not. DrawPointer reads only position and shape; whether the pointer shows is
 * PointerVisible's answer.
 */
#include "platform/mouse_driver.h"

#include <algorithm>

#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

constexpr int ButtonCount = 2;
constexpr int PointerSize = 16;

// The registers carry signed 16-bit coordinates.
int Signed(uint16_t word) { return static_cast<int16_t>(word); }

// Takes the limits in either order, since std::clamp needs low <= high: 600 and 100 give 100..600.
void SetLimits(int from, int to, int& low, int& high) {
  low = std::min(from, to);
  high = std::max(from, to);
}

}  // namespace

void MouseDriver::Interrupt(MouseRegisters& registers) {
  if (!installed_) return;
  switch (registers.ax) {
    case 0:  // reset: hidden, centred, whole screen; the shape stays as it was
      registers.ax = 0xFFFF;
      registers.bx = ButtonCount;
      // One show call from here brings the counter to 0, the only value that is visible.
      visibility_ = -1;
      minX_ = 0, maxX_ = ScreenWidth - 1;
      minY_ = 0, maxY_ = ScreenHeight - 1;
      x_ = ScreenWidth / 2, y_ = ScreenHeight / 2;
      PC.PointerWarped(x_, y_);
      break;
    case 1:  // show
      // Stops at 0, so surplus shows do not add up, while two hides need two shows.
      if (visibility_ < 0) ++visibility_;
      break;
    case 2:  // hide
      --visibility_;
      break;
    case 3:  // position and buttons
      registers.bx = buttons_;
      registers.cx = static_cast<uint16_t>(x_);
      registers.dx = static_cast<uint16_t>(y_);
      PC.MouseRead();
      break;
    case 4:  // set position
      x_ = Signed(registers.cx);
      y_ = Signed(registers.dx);
      Clamp();
      PC.PointerWarped(x_, y_);
      break;
    case 7:  // horizontal limits
      SetLimits(Signed(registers.cx), Signed(registers.dx), minX_, maxX_);
      Clamp();
      break;
    case 8:  // vertical limits
      SetLimits(Signed(registers.cx), Signed(registers.dx), minY_, maxY_);
      Clamp();
      break;
    case 9:  // graphics cursor shape: 16 screen-mask words, then 16 cursor-mask words
      if (registers.esdx == nullptr) break;
      shape_.hotSpotX = Signed(registers.bx);
      shape_.hotSpotY = Signed(registers.cx);
      std::copy_n(registers.esdx, PointerSize, shape_.screenMask.begin());
      std::copy_n(registers.esdx + PointerSize, PointerSize, shape_.cursorMask.begin());
      break;
    default:
      break;
  }
}

void MouseDriver::HostMoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  Clamp();
}

void MouseDriver::Clamp() {
  x_ = std::clamp(x_, minX_, maxX_);
  y_ = std::clamp(y_, minY_, maxY_);
}

void MouseDriver::DrawPointer(uint8_t* pixels, int width, int height) const {
  const int left = x_ - shape_.hotSpotX;
  const int top = y_ - shape_.hotSpotY;
  for (int row = 0; row < PointerSize; ++row) {
    const int y = top + row;
    if (y < 0 || y >= height) continue;
    for (int column = 0; column < PointerSize; ++column) {
      const int x = left + column;
      if (x < 0 || x >= width) continue;
      // The leftmost pixel is the highest bit: column 0 tests 0x8000, column 15 tests 0x0001.
      const unsigned bit = 0x8000u >> column;
      const uint8_t keep = (shape_.screenMask[row] & bit) ? 0xF : 0;
      const uint8_t flip = (shape_.cursorMask[row] & bit) ? 0xF : 0;
      uint8_t& pixel = pixels[y * width + x];
      // Screen bit 1 with cursor bit 0 leaves the pixel; 0 and 0 give 0, 0 and 1 give 15, and 1
      // and 1 invert it (5 becomes 10).
      pixel = static_cast<uint8_t>((pixel & keep) ^ flip);
    }
  }
}

// Unlike function 0, this also clears the shape and the buttons and sets installed_ again.
void MouseDriver::Reset() { *this = MouseDriver{}; }
