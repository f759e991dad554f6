/*
 * Defines the one global game state and zeroes it again by assigning a value-initialised
 * GameState.
 */
#include "state/game_state.h"

GameState Game;

void ResetGameState() { Game = GameState{}; }
