// The types of the game's own state, shared by the game's rooms.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console.h"

struct PlayState {
  int16_t LastKey;
  int16_t DirX;
  int16_t DirY;
  int16_t HeadX;
  int16_t HeadY;
  int16_t StepCount;
  int16_t TailIndex;
  int16_t Difficulty;
  int16_t StepDelay;
  int16_t Level;
  int16_t LevelTarget;
  int16_t Lives;
};

constexpr int ArenaColumns = 103;
constexpr int ArenaRows = 64;
constexpr int TrailLength = 10000;

struct InputState {
  uint16_t x = 0;
  uint16_t y = 0;
  int16_t key = 0;
  uint16_t buttons = 0;
};

struct ClockReading {
  ClockDate date;
  ClockTime time;
};
