// The program's icon: the snake in its arena, drawn by the graphics device.
#pragma once

#include "platform/picture.h"

constexpr int SmallestIconSize = 16;
constexpr int LargestIconSize = 512;

// The icon at size x size pixels (from SmallestIconSize to LargestIconSize; even above
// the screen's height), RGB.
Frame DrawIcon(int size);

// The icon for a launcher that cuts it to its own shape (a circle, a rounded square):
// the window's blue to the edges, the icon in the middle, small enough that a circle of
// four fifths of the size keeps it whole. size as for DrawIcon.
Frame DrawMaskableIcon(int size);
