// Seven-segment numerals.
#pragma once

#include <array>
#include <cstdint>

void InitDigitSegments();
void DrawNumber(int32_t x, int32_t y, int32_t size, int32_t digitCount, int32_t value);
void DrawDigit(int16_t x, int16_t y, int16_t size, int16_t digit);
void DrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t segment,
                 int16_t direction, int16_t digit, int16_t size);
