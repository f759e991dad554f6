// Code page 437 bitmap fonts: 8 x 16 for the text screen and the echo of line
// input, 8 x 8 for font 0 of the graphics device. Row bytes, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::array<uint8_t, 16>, 256> Font8x16;
extern const std::array<std::array<uint8_t, 8>, 256> Font8x8;
