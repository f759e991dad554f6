// The game's own state: all of it global and living for the whole run, in one value
// whose members the game's rooms read and write by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

struct GameState {
  PlayState Play;
  // Arena[column][row], both from 1 (index 0 unused): 0 free, 15 occupied.
  std::array<std::array<uint8_t, ArenaRows + 1>, ArenaColumns + 1> Arena;
  // Head positions by step, from 1 (index 0 unused).
  std::array<int16_t, TrailLength + 1> TrailX;
  std::array<int16_t, TrailLength + 1> TrailY;
  // The snake has started in this life: an extended key has been read since the reset.
  bool SnakeStarted;
  // The player's name: written only by EnterPlayerName.
  std::string PlayerName;
  // The one reading of the mouse that both menus poll into.
  InputState Input;
  // Colour of each segment (1 to 7, stored at 0 to 6) of each digit: 0 lit, 7 unlit.
  std::array<std::array<uint8_t, 7>, 10> DigitSegments;
  // When play began and ended, for the farewell.
  ClockReading StartTime;
  ClockReading EndTime;
  // Where the graphics start looks for the driver and the fonts first: --data-dir's.
  std::string DriverDirectory;
};

extern GameState Game;

// All of it zero again, as when the program starts (which the game relies on): for
// another run in the same process.
void ResetGameState();
