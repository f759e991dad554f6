// One whole game: lives, levels, keys.
#pragma once

#include <cstdint>

// An extended key is coded 1000 plus its scan code in play.
constexpr int16_t GameExtendedKeyBase = 1000;
constexpr int16_t KeyF10 = 1068;

// The starting values of a game (five lives, level 1, step count 1), so that the play
// screen drawn before PlayLevels shows them; PlayLevels starts with it too.
void StartNewGame();
void SetLevelTarget();
void PlayLevels();
