// The program's icon: the snake in its arena, drawn by the graphics device.
#pragma once

#include "platform/picture.h"

constexpr int SmallestIconSize = 16;
constexpr int LargestIconSize = 512;

// The icon at size x size pixels (from SmallestIconSize to LargestIconSize; even above
// the screen's height), RGB.
Frame DrawIcon(int size);
