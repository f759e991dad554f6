// Bevelled windows, buttons and panels.
#pragma once

#include <cstdint>
#include <string>

void DrawWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t bodyColour,
                int16_t bodyPattern, int16_t captionColour, const std::string& caption,
                bool withCaption);
void DrawButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& label,
                int16_t look);
void DrawPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fillColour,
               int16_t style);

// A one-line bevel: top and left lines in one colour, then bottom and right in the other
// (white over dark grey is raised, the reverse sunken).
void DrawBevelEdge(int x1, int y1, int x2, int y2, int topLeftColour, int bottomRightColour);
