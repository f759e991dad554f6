// The column of buttons shared by the main menu and the difficulty menu.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/mouse_keyboard.h"

// Button k (from 1) of the column: x 170..470, y1 = 120 + 40 (k - 1), y2 = y1 + 30.
constexpr int16_t MenuColumnLeft = 170;
constexpr int16_t MenuColumnRight = 470;
constexpr int16_t MenuColumnTop = 120;
constexpr int16_t MenuButtonPitch = 40;
constexpr int16_t MenuButtonHeight = 30;
// The button mask of a click: the left button alone.
constexpr uint16_t LeftButtonAlone = 1;

constexpr int16_t MenuButtonTop(int16_t k) {
  return static_cast<int16_t>(MenuColumnTop + MenuButtonPitch * (k - 1));
}
constexpr int16_t MenuButtonBottom(int16_t k) {
  return static_cast<int16_t>(MenuButtonTop(k) + MenuButtonHeight);
}

// The labels from top to bottom; button `selected` drawn pressed, the others raised.
void DrawMenuColumn(std::span<const std::string> labels, int16_t selected);
// A click on button k: the left button alone, the pointer strictly inside.
bool MenuButtonHit(const InputState& reading, int16_t k);
