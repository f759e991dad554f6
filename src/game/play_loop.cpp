/*
 * Plays a whole game in two nested loops: each outer pass is a life, each inner pass a snake step.
 * A step reads a key into Play, turns and moves the head, then has SnakeStep test and paint the
 * new cell. A wall or F10 ends the inner loop.
 */
#include "game/play_loop.h"

#include "game/arena.h"
#include "game/status_panel.h"
#include "input/mouse_keyboard.h"
#include "platform/console.h"

namespace {

struct Direction {
  int16_t key, dirX, dirY;
};

// The numeric keypad's layout: 7 8 9 / 4 6 / 1 2 3.
constexpr Direction Directions[] = {
    {1071, -1, -1}, {1072, 0, -1}, {1073, 1, -1}, {1075, -1, 0},
    {1077, 1, 0},   {1079, -1, 1}, {1080, 0, 1},  {1081, 1, 1},
};

// Indexed by Difficulty - 1, so Difficulty must be 1 to 5.
constexpr int16_t StepDelays[] = {200, 100, 50, 30, 20};

void TurnSnake() {
  for (const Direction& direction : Directions) {
    if (Play.LastKey == direction.key) {
      Play.DirX = direction.dirX;
      Play.DirY = direction.dirY;
    }
  }
}

// SnakeStep puts the head in column 1 when it meets an occupied cell, so this test ends the life
// for a bite too.
bool HeadOnWall() {
  return Play.HeadY == 1 || Play.HeadY == ArenaRows || Play.HeadX == 1 ||
         Play.HeadX == ArenaColumns;
}

}  // namespace

void StartNewGame() {
  Play.Lives = 5;
  Play.Level = 1;
  Play.StepCount = 1;
}

void SetLevelTarget() {
  if (Play.Level == 1) Play.LevelTarget = 100;
  if (Play.Level == 2) Play.LevelTarget = 200;
}

// With no key waiting, key keeps its value and the snake its course. An extended key comes as 0,
// then its scan code: 0 and 72 give 1072, up.
void ReadGameKey(int16_t& key) {
  if (!Console.KeyAvailable()) return;
  const uint8_t code = Console.ReadKey();
  if (code != 0) {
    key = code;
  } else {
    key = static_cast<int16_t>(GameExtendedKeyBase + Console.ReadKey());
  }
}

void PlayLevels() {
  StartNewGame();
  Play.StepDelay = StepDelays[Play.Difficulty - 1];
  SetLevelTarget();
  do {
    ResetArena();
    do {
      ReadGameKey(Play.LastKey);
      TurnSnake();
      Play.HeadX = static_cast<int16_t>(Play.HeadX + Play.DirX);
      Play.HeadY = static_cast<int16_t>(Play.HeadY + Play.DirY);
      SnakeStep();
      if (Play.StepCount == Play.LevelTarget) {
        ++Play.Level;
        SetLevelTarget();
        ResetArena();
        MouseHide();
        DrawStatusPanel();
      }
    } while (!HeadOnWall() && Play.LastKey != KeyF10);
    if (Play.LastKey != KeyF10) {
      // Counted down first, as ShowLifeLost picks its text by the lives left.
      --Play.Lives;
      ShowLifeLost();
      DrawStatusPanel();
    }
  } while (Play.Lives != 0 && Play.LastKey != KeyF10);
  MouseHide();
}
