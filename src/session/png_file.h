// Screenshots as PNG files.
#pragma once

#include <string>

#include "session/picture.h"

// Writes an 8-bit RGB PNG file; false, with the reason, when it cannot.
bool WritePng(const std::string& path, const Frame& frame, std::string& whyNot);
