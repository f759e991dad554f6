#include "widgets/numerals.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"

namespace {

constexpr uint8_t LitSegment = 0;
constexpr uint8_t UnlitSegment = 7;
constexpr int32_t MaxDigitCount = 255;
constexpr std::size_t Int32Chars = 11;  // "-2147483648"

// Per digit, the segments (numbered 1 to 7) that stay unlit.
constexpr std::array<std::string_view, 10> UnlitSegments = {
    "6", "12567", "14", "12", "257", "23", "3", "1267", "", "2"};

// DrawNumber never passes more than 9; a larger digit is drawn as 9, a negative one as 0.
int16_t DrawableDigit(int16_t digit) { return std::clamp<int16_t>(digit, 0, 9); }

// Two's-complement 32-bit arithmetic, wrapping as the counters' arithmetic always did.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

int16_t Cut16(int value) { return static_cast<int16_t>(value); }

// The colours of a digit's segments (1 to 7, at 0 to 6): the digit, as its segments see it.
using SegmentColours = std::array<uint8_t, 7>;

// One bar of the digit that DrawDigit is drawing, in that digit's colour for the segment,
// at that call's size: the centre line and size / 8 lines either side of it, each away
// from it one pixel shorter at both ends. Inline, so that DrawDigit's constants reach it.
inline void DrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t segment,
                        int16_t direction, const SegmentColours& digit, int16_t size) {
  Graphics.SetColor(digit[static_cast<std::size_t>(segment - 1)]);
  const int halfWidth = size / 8;
  if (halfWidth < 0) return;  // a negative size: no line at all
  // The centre line is drawn once for each side; written out apart from the
  // sides' loop, it is worked out once for both.
  Graphics.Line(x1, y1, x2, y2);
  Graphics.Line(x1, y1, x2, y2);
  const int f = direction;
  for (int i = 1; i <= halfWidth; ++i) {
    Graphics.Line(x1 + i, y1 + f * i, x2 + f * i, y2 - i);
    Graphics.Line(x1 - f * i, y1 + i, x2 - i, y2 - f * i);
  }
}

}  // namespace

void InitDigitSegments() {
  for (auto& segments : Game.DigitSegments) segments.fill(LitSegment);
  for (std::size_t digit = 0; digit < UnlitSegments.size(); ++digit) {
    for (char segment : UnlitSegments[digit]) {
      Game.DigitSegments[digit][static_cast<std::size_t>(segment - '1')] = UnlitSegment;
    }
  }
}

void DrawNumber(int32_t x, int32_t y, int32_t size, int32_t digitCount, int32_t value) {
  digitCount = std::min(digitCount, MaxDigitCount);
  if (digitCount < 1) return;
  // Right-aligned in the field, never cut to it: the field shows the text's first
  // digitCount characters, after the spaces that pad it.
  char text[Int32Chars];
  const auto length = static_cast<int32_t>(std::to_chars(text, text + Int32Chars, value).ptr - text);
  const int32_t padding = std::max(digitCount - length, 0);
  for (int32_t i = 1; i <= digitCount; ++i) {
    const char shown = i <= padding ? ' ' : text[i - 1 - padding];
    // A space gives -16 and a minus sign -3: both are drawn as 0.
    const int digit = shown - '0';
    // One division of the whole product, so the offsets are not a rounded pitch added up.
    const int32_t product = Wrap32(int64_t{Wrap32(int64_t{digitCount - i} * size)} * 11);
    const int32_t digitX = Wrap32(int64_t{x} - product / 5);
    DrawDigit(Cut16(digitX), Cut16(y), Cut16(size), Cut16(digit));
  }
}

void DrawDigit(int16_t x, int16_t y, int16_t size, int16_t digit) {
  // A copy, read once: the compiler cannot tell that drawing leaves the table alone.
  const SegmentColours colours = Game.DigitSegments[static_cast<std::size_t>(DrawableDigit(digit))];
  const int pitch = size + 2;
  // Unrolled, so that each segment's ends are worked out from constants.
#pragma GCC unroll 2
  for (int row = 0; row <= 1; ++row) {
#pragma GCC unroll 2
    for (int column = 0; column <= 1; ++column) {
      DrawSegment(Cut16(x + column * pitch), Cut16(y + row * pitch), Cut16(x + column * pitch),
                  Cut16(y + size + row * pitch), Cut16(row + 2 * column + 1), 1, colours, size);
      DrawSegment(Cut16(x + 1), Cut16(y - 1 + (row + column) * pitch), Cut16(x + size + 1),
                  Cut16(y - 1 + (row + column) * pitch), Cut16(row + column + 5), -1, colours, size);
    }
  }
}
