// The mouse and keyboard service: the mouse driver's functions and the
// combined poll of the menus.
#pragma once

#include <array>
#include <cstdint>

#include "state/game_state.h"

// No key was waiting (the bits 0xFFF0).
constexpr int16_t NoKey = -16;
// An extended key is coded 300 plus its scan code.
constexpr int16_t ExtendedKeyBase = 300;

struct CursorShape {
  std::array<uint16_t, 16> screenMask;
  std::array<uint16_t, 16> cursorMask;
  int16_t hotSpotX;
  int16_t hotSpotY;
};

extern const CursorShape ArrowCursor;

bool MouseReset();
void MouseShow();
void MouseHide();
void MouseMoveTo(int16_t x, int16_t y);
void MouseSetRange(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void MouseSetCursor(const CursorShape& shape);
void PollInput(InputState& state);
