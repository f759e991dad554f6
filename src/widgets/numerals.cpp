#include "widgets/numerals.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/graphics_device.h"

std::array<std::array<uint8_t, 7>, 10> DigitSegments;

namespace {

constexpr uint8_t LitSegment = 0;
constexpr uint8_t UnlitSegment = 7;
constexpr int32_t MaxDigitCount = 255;

// Per digit, the segments (numbered 1 to 7) that stay unlit.
constexpr std::array<std::string_view, 10> UnlitSegments = {
    "6", "12567", "14", "12", "257", "23", "3", "1267", "", "2"};

// DrawNumber never passes more than 9; a larger digit is drawn as 9, a negative one as 0.
int16_t DrawableDigit(int16_t digit) { return std::clamp<int16_t>(digit, 0, 9); }

// Two's-complement 32-bit arithmetic, wrapping as the counters' arithmetic always did.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

int16_t Cut16(int value) { return static_cast<int16_t>(value); }

}  // namespace

void InitDigitSegments() {
  for (auto& segments : DigitSegments) segments.fill(LitSegment);
  for (std::size_t digit = 0; digit < UnlitSegments.size(); ++digit) {
    for (char segment : UnlitSegments[digit]) {
      DigitSegments[digit][static_cast<std::size_t>(segment - '1')] = UnlitSegment;
    }
  }
}

void DrawNumber(int32_t x, int32_t y, int32_t size, int32_t digitCount, int32_t value) {
  digitCount = std::min(digitCount, MaxDigitCount);
  // Right-aligned in the field, never cut to it; the loop below reads only the field.
  std::string text = std::to_string(value);
  if (static_cast<int32_t>(text.size()) < digitCount) {
    text.insert(0, static_cast<std::size_t>(digitCount) - text.size(), ' ');
  }
  if (digitCount < 1) return;
  for (int32_t i = 1; i <= digitCount; ++i) {
    // A space gives -16 and a minus sign -3: both are drawn as 0.
    const int digit = text[static_cast<std::size_t>(i - 1)] - '0';
    // One division of the whole product, so the offsets are not a rounded pitch added up.
    const int32_t product = Wrap32(int64_t{Wrap32(int64_t{digitCount - i} * size)} * 11);
    const int32_t digitX = Wrap32(int64_t{x} - product / 5);
    DrawDigit(Cut16(digitX), Cut16(y), Cut16(size), Cut16(digit));
  }
}

void DrawDigit(int16_t x, int16_t y, int16_t size, int16_t digit) {
  digit = DrawableDigit(digit);
  const int pitch = size + 2;
  for (int row = 0; row <= 1; ++row) {
    for (int column = 0; column <= 1; ++column) {
      DrawSegment(Cut16(x + column * pitch), Cut16(y + row * pitch), Cut16(x + column * pitch),
                  Cut16(y + size + row * pitch), Cut16(row + 2 * column + 1), 1, digit, size);
      DrawSegment(Cut16(x + 1), Cut16(y - 1 + (row + column) * pitch), Cut16(x + size + 1),
                  Cut16(y - 1 + (row + column) * pitch), Cut16(row + column + 5), -1, digit,
                  size);
    }
  }
}

void DrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t segment,
                 int16_t direction, int16_t digit, int16_t size) {
  const auto segmentIndex = static_cast<std::size_t>(std::clamp<int16_t>(segment, 1, 7) - 1);
  Graphics.SetColor(DigitSegments[static_cast<std::size_t>(DrawableDigit(digit))][segmentIndex]);
  const int halfWidth = size / 8;
  const int f = direction;
  // Each line away from the centre line is one pixel shorter at both ends.
  for (int i = 0; i <= halfWidth; ++i) {
    Graphics.Line(x1 + i, y1 + f * i, x2 + f * i, y2 - i);
    Graphics.Line(x1 - f * i, y1 + i, x2 - i, y2 - f * i);
  }
}
