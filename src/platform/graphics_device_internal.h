// What the graphics device's parts (graphics_device.cpp, graphics_shapes.cpp,
// graphics_text.cpp) share: limits of the settings, the call log, and the pixel
// and line drawing (rows and columns are in graphics_device.h, for Line's fast
// path). The drawing is inline here, since the fast paths of bars, lines and
// stroked text rely on its being inlined into them. Only the device's own files
// include this.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace graphics_internal {

constexpr int LastFillPattern = 11;
constexpr int LastTextSize = 10;
constexpr int MaxUserScaleAcross = 639;
constexpr int MaxUserScaleDown = 479;
// A line's first pixel takes bit 15 of its pattern.
constexpr unsigned FirstLinePatternBit = 0x8000;

// A thick line is three pixels wide: the line and a line one pixel off it on
// either side, rows above and below a line nearer horizontal, columns left and
// right of a steeper one. The offset of the side lines.
struct LineSide {
  int x, y;
};
inline LineSide ThickLineSide(int x1, int y1, int x2, int y2) {
  return std::abs(x2 - x1) >= std::abs(y2 - y1) ? LineSide{0, 1} : LineSide{1, 0};
}

// Bresenham from (x1, y1) to (x2, y2), both end points included: visit(x, y)
// for each pixel in order. The axis along which the line is longer steps at
// every pixel, so the loop is counted and only the other step is decided.
// Always inlined, as it is the loop of every line: into the drawing of lines
// with everything else inlined, the compiler would otherwise leave it a call.
template <typename Visit>
[[gnu::always_inline]] inline void WalkLine(int x1, int y1, int x2, int y2, Visit visit) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  if (dx >= -dy) {
    for (int pixel = 0;; ++pixel) {
      visit(x1, y1);
      if (pixel == dx) return;
      const int twiceError = 2 * error;
      error += dy;
      x1 += stepX;
      if (twiceError <= dx) {
        error += dx;
        y1 += stepY;
      }
    }
  }
  for (int pixel = 0;; ++pixel) {
    visit(x1, y1);
    if (pixel == -dy) return;
    const int twiceError = 2 * error;
    error += dx;
    y1 += stepY;
    if (twiceError >= dy) {
      error += dy;
      x1 += stepX;
    }
  }
}

// "Name(a, b, c)", text arguments as they are.
template <typename... Arguments>
std::string CallText(const char* name, const Arguments&... arguments) {
  std::ostringstream out;
  out << name << '(';
  [[maybe_unused]] const char* separator = "";
  ((out << separator << arguments, separator = ", "), ...);
  out << ')';
  return out.str();
}

}  // namespace graphics_internal

template <typename... Arguments>
void GraphicsDevice::Log(const char* name, const Arguments&... arguments) {
  // Out of line, so that the drawing keeps its arguments in registers.
  if (logging_) [[unlikely]] {
    [this, name, arguments...]() __attribute__((noinline, cold)) {
      log_.push_back(graphics_internal::CallText(name, arguments...));
    }();
  }
}

inline void GraphicsDevice::RequireGraphics() {
  if (graphicsMode_) [[likely]] return;
  []() __attribute__((noinline, cold, noreturn)) {
    Console.WriteText("BGI Error: Graphics not initialized (use InitGraph)");
    Console.WriteLineEnd();
    throw ProgramExit{1};
  }();
}

inline void GraphicsDevice::Plot(int x, int y, int colour) {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
  pixels_[static_cast<std::size_t>(y * ScreenWidth + x)] =
      static_cast<uint8_t>(colour & graphics_internal::LastColour);
}

inline void GraphicsDevice::DrawLine(int x1, int y1, int x2, int y2) {
  using namespace graphics_internal;
  if (settings_.thickness != ThickWidth) {
    ThinLine(x1, y1, x2, y2);
    return;
  }
  const auto [offsetX, offsetY] = ThickLineSide(x1, y1, x2, y2);
  if (settings_.linePattern == 0xFFFF && x1 != x2 && y1 != y2 &&
      OnScreen(std::min(x1, x2) - offsetX, std::min(y1, y2) - offsetY, std::max(x1, x2) + offsetX,
               std::max(y1, y2) + offsetY)) {
    // The three lines take the same steps: one walk draws them side by side (a
    // row or a column goes quicker as three spans, below).
    const auto colour = static_cast<uint8_t>(settings_.colour);
    const int beside = offsetY * ScreenWidth + offsetX;
    WalkLine(x1, y1, x2, y2, [this, colour, beside](int x, int y) {
      uint8_t* const middle = &pixels_[static_cast<std::size_t>(y * ScreenWidth + x)];
      middle[-beside] = middle[0] = middle[beside] = colour;
    });
    return;
  }
  ThinLine(x1 - offsetX, y1 - offsetY, x2 - offsetX, y2 - offsetY);
  ThinLine(x1, y1, x2, y2);
  ThinLine(x1 + offsetX, y1 + offsetY, x2 + offsetX, y2 + offsetY);
}

inline void GraphicsDevice::ThinLine(int x1, int y1, int x2, int y2) {
  using namespace graphics_internal;
  // The bounds as values: std::min's references would keep the ends in memory.
  const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
  const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
  if (right < 0 || left >= ScreenWidth || bottom < 0 || top >= ScreenHeight) return;  // wholly off the screen
  const auto colour = static_cast<uint8_t>(settings_.colour);
  if (settings_.linePattern == 0xFFFF) {
    // Solid: a row is one span, a column one stride; the clipped part of the
    // same pixels that the general loop below would plot.
    if (y1 == y2 || x1 == x2) {
      StraightLine(pixels_.data(), colour, std::max(left, 0), std::max(top, 0), std::min(right, ScreenWidth - 1),
                   std::min(bottom, ScreenHeight - 1));
      return;
    }
  }
  if (settings_.linePattern == 0xFFFF && OnScreen(left, top, right, bottom)) {
    // Every pixel is drawn and on the screen: no test per pixel.
    WalkLine(x1, y1, x2, y2, [this, colour](int x, int y) {
      pixels_[static_cast<std::size_t>(y * ScreenWidth + x)] = colour;
    });
    return;
  }
  unsigned patternBit = FirstLinePatternBit;
  WalkLine(x1, y1, x2, y2, [this, &patternBit](int x, int y) {
    if ((settings_.linePattern & patternBit) != 0) Plot(x, y, settings_.colour);
    patternBit = patternBit == 1 ? FirstLinePatternBit : patternBit >> 1;
  });
}
