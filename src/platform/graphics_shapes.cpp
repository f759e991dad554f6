// The graphics device's shapes: bars (rows of one colour or of a fill pattern),
// lines and rectangles. The line drawing itself (thin and thick, the walks) is in
// graphics_device_internal.h, as stroked text draws with it too.
#include "platform/graphics_device.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/graphics_device_internal.h"

using namespace graphics_internal;

namespace {

// 8 rows of 8 pixels, bit 7 leftmost, repeating from screen pixel (0, 0).
constexpr std::array<std::array<uint8_t, 8>, LastFillPattern + 1> FillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
}};

}  // namespace

void GraphicsDevice::Bar(int x1, int y1, int x2, int y2) {
  Log("Bar", x1, y1, x2, y2);
  RequireGraphics();
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), ScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
  if (left > right || top > bottom) return;
  const auto& pattern = FillPatterns[static_cast<std::size_t>(settings_.fillPattern)];
  const auto fillColour = static_cast<uint8_t>(settings_.fillColour);
  const auto width = static_cast<std::size_t>(right - left + 1);
  for (int y = top; y <= bottom; ++y) {
    uint8_t* row = &pixels_[static_cast<std::size_t>(y * ScreenWidth + left)];
    const uint8_t bits = pattern[static_cast<std::size_t>(y % 8)];
    if (bits == 0xFF || bits == 0) {
      FillRow(row, bits == 0 ? 0 : fillColour, width);
      continue;
    }
    // The pattern row as pixels, twice over, so that eight bytes from any
    // column's place in it are the next eight pixels.
    std::array<uint8_t, 16> cycle{};
    for (std::size_t k = 0; k < 8; ++k) {
      cycle[k] = cycle[k + 8] = (bits & (0x80 >> k)) != 0 ? fillColour : 0;
    }
    const uint8_t* eight = &cycle[static_cast<std::size_t>(left % 8)];
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) std::memcpy(row + x, eight, 8);
    std::memcpy(row + x, eight, width - x);
  }
}

void GraphicsDevice::AnyLine(int x1, int y1, int x2, int y2) {
  Log("Line", x1, y1, x2, y2);
  RequireGraphics();
  DrawLine(x1, y1, x2, y2);
}

void GraphicsDevice::Rectangle(int x1, int y1, int x2, int y2) {
  Log("Rectangle", x1, y1, x2, y2);
  RequireGraphics();
  // A thick line widens across itself only: the top and bottom edges reach one
  // pixel further out so that the corners are square.
  const int reach = settings_.thickness == ThickWidth ? (x1 <= x2 ? 1 : -1) : 0;
  DrawLine(x1 - reach, y1, x2 + reach, y1);
  DrawLine(x2, y1, x2, y2);
  DrawLine(x2 + reach, y2, x1 - reach, y2);
  DrawLine(x1, y2, x1, y1);
}
