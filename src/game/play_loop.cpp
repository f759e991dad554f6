/*
 * Runs a game as two nested loops: each outer pass is one life, each inner pass reads a key, turns
 * and moves the head, then has SnakeStep paint and test the new cell. The state lives in
 * Game.Play, which ResetArena sets back for every life and level. F10 leaves both loops without
 * costing a life.
 */
#include "game/play_loop.h"

#include "game/arena.h"
#include "game/status_panel.h"
#include "input/mouse_keyboard.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "state/game_state.h"

namespace {

struct Direction {
  int16_t key, dirX, dirY;
};

// The numeric keypad's layout: 7 8 9 / 4 6 / 1 2 3.
constexpr Direction Directions[] = {
    {1071, -1, -1}, {1072, 0, -1}, {1073, 1, -1}, {1075, -1, 0},
    {1077, 1, 0},   {1079, -1, 1}, {1080, 0, 1},  {1081, 1, 1},
};

// Indexed by Difficulty - 1, so Difficulty must lie in 1 to 5: 1 gives 200, 5 gives 20.
constexpr int16_t StepDelays[] = {200, 100, 50, 30, 20};

void TurnSnake() {
  for (const Direction& direction : Directions) {
    if (Game.Play.LastKey == direction.key) {
      Game.Play.DirX = direction.dirX;
      Game.Play.DirY = direction.dirY;
    }
  }
}

// A bite ends the life here too: SnakeStep puts the head in column 1 when its cell is occupied.
bool HeadOnWall() {
  return Game.Play.HeadY == 1 || Game.Play.HeadY == ArenaRows || Game.Play.HeadX == 1 ||
         Game.Play.HeadX == ArenaColumns;
}

void ReadGameKey(int16_t& key) {
  if (!Console.KeyAvailable()) return;
  const uint8_t code = Console.ReadKey();
  if (code != 0) {
    key = code;
  } else {
    // The 0 is followed by the scan code: F10 sends 0, then 68, and becomes 1068, clear of plain
    // codes.
    key = static_cast<int16_t>(GameExtendedKeyBase + Console.ReadKey());
  }
}

}  // namespace

void StartNewGame() {
  Game.Play.Lives = 5;
  Game.Play.Level = 1;
  Game.Play.StepCount = 1;
}

// From level 3 on the target stays at 200.
void SetLevelTarget() {
  if (Game.Play.Level == 1) Game.Play.LevelTarget = 100;
  if (Game.Play.Level == 2) Game.Play.LevelTarget = 200;
}

void PlayLevels() {
  StartNewGame();
  Game.Play.StepDelay = StepDelays[Game.Play.Difficulty - 1];
  SetLevelTarget();
  do {
    ResetArena();
    do {
      ReadGameKey(Game.Play.LastKey);
      TurnSnake();
      Game.Play.HeadX = static_cast<int16_t>(Game.Play.HeadX + Game.Play.DirX);
      Game.Play.HeadY = static_cast<int16_t>(Game.Play.HeadY + Game.Play.DirY);
      SnakeStep();
      if (Game.Play.StepCount == Game.Play.LevelTarget) {
        ++Game.Play.Level;
        SetLevelTarget();
        ResetArena();
        MouseHide();
        DrawStatusPanel();
      }
    } while (!HeadOnWall() && Game.Play.LastKey != KeyF10);
    if (Game.Play.LastKey != KeyF10) {
      --Game.Play.Lives;
      ShowLifeLost();
      DrawStatusPanel();
    }
  } while (Game.Play.Lives != 0 && Game.Play.LastKey != KeyF10);
  MouseHide();
}
