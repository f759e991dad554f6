// Palette indices and device setting values the drawing kit draws with.
#pragma once

namespace kit {

constexpr int Black = 0;  // shows in the current background colour
constexpr int Blue = 1;
constexpr int Cyan = 3;
constexpr int LightGrey = 7;
constexpr int DarkGrey = 8;
constexpr int LightGreen = 10;
constexpr int White = 15;

constexpr int SolidFill = 1;
constexpr int SolidLine = 0;
constexpr int ThinLine = 1;
constexpr int ThickLine = 3;
constexpr int Horizontal = 0;
constexpr int CentreText = 1;
constexpr int TopText = 2;

}  // namespace kit
