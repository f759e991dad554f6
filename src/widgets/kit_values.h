// Device setting values the drawing kit draws with (its colours are the palette's).
#pragma once

namespace kit {

constexpr int SolidFill = 1;
constexpr int SolidLine = 0;
constexpr int ThinLine = 1;
constexpr int ThickLine = 3;
constexpr int Horizontal = 0;
constexpr int CentreText = 1;
constexpr int TopText = 2;

}  // namespace kit
