// Seven-segment numerals.
#pragma once

#include <cstdint>

// Call before drawing: in a zeroed table every digit looks like 8.
void InitDigitSegments();
void DrawNumber(int32_t x, int32_t y, int32_t size, int32_t digitCount, int32_t value);
void DrawDigit(int16_t x, int16_t y, int16_t size, int16_t digit);
