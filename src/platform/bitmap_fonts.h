// Code page 437 bitmap fonts: 8 x 16 for the text screen and the echo of line
// input, 8 x 8 for font 0 of the graphics device. Row bytes, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

// The text screen's cell: a glyph of Font8x16.
constexpr int TextCellWidth = 8;
constexpr int TextCellHeight = 16;

extern const std::array<std::array<uint8_t, TextCellHeight>, 256> Font8x16;
extern const std::array<std::array<uint8_t, 8>, 256> Font8x8;
