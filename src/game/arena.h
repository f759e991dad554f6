// The game's state: play variables, the arena and the trail; one snake step.
#pragma once

#include <array>
#include <cstdint>

#include "state/game_state.h"

extern PlayState Play;
// Arena[column][row], both from 1 (index 0 unused): 0 free, 15 occupied.
extern std::array<std::array<uint8_t, ArenaRows + 1>, ArenaColumns + 1> Arena;
// Head positions by step, from 1 (index 0 unused).
extern std::array<int16_t, TrailLength + 1> TrailX;
extern std::array<int16_t, TrailLength + 1> TrailY;

// The snake has started in this life: an extended key has been read since the reset.
extern bool SnakeStarted;

void ResetArena();
void SnakeStep();
