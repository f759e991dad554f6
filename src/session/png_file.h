// Screenshots as PNG files.
#pragma once

#include <cstdio>

#include "platform/picture.h"

// Writes the picture into `file` as an 8-bit RGB PNG; false when it fails, with the
// system's error in `error` (0 if none: the encoder's).
bool EncodePng(std::FILE* file, const Frame& frame, int& error);
