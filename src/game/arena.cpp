#include "game/arena.h"

#include "game/play_loop.h"
#include "game/status_panel.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"

namespace {

constexpr uint8_t CellFree = 0;
constexpr uint8_t CellOccupied = 15;

void SetBodyLook() { Graphics.SetFillStyle(9, 3); }
void SetEraseLook() { Graphics.SetFillStyle(1, 0); }

void PaintCell(int x, int y) { Graphics.Bar(6 * x + 5, 6 * y + 5, 6 * x + 10, 6 * y + 10); }

}  // namespace

void ResetArena() {
  for (auto& column : Game.Arena) column.fill(CellFree);
  Game.TrailX.fill(0);
  Game.TrailY.fill(0);
  Game.Play.LastKey = 0;
  Game.Play.DirY = 0;
  Game.Play.DirX = 0;
  Game.SnakeStarted = false;
  Game.Play.HeadX = 40;
  Game.Play.HeadY = 40;
  Game.Play.StepCount = 1;
  Game.Play.TailIndex = 0;
}

void SnakeStep() {
  SetBodyLook();

  // The snake waits at its start cell until the first extended key of the life; from then
  // on it steps on every pass, whatever key was read last, so a plain key cannot let the
  // head run on unpainted and untested.
  if (Game.Play.LastKey > GameExtendedKeyBase) Game.SnakeStarted = true;
  if (!Game.SnakeStarted) return;

  if (Game.Arena[Game.Play.HeadX][Game.Play.HeadY] != CellFree) {
    Game.Play.HeadX = 1;
    SetEraseLook();
  }
  if (Game.Arena[Game.Play.HeadX][Game.Play.HeadY] == CellFree) {
    PaintCell(Game.Play.HeadX, Game.Play.HeadY);
    Game.Arena[Game.Play.HeadX][Game.Play.HeadY] = CellOccupied;
  }

  Console.Delay(static_cast<unsigned>(Game.Play.StepDelay));

  Game.TrailX[Game.Play.StepCount] = Game.Play.HeadX;
  Game.TrailY[Game.Play.StepCount] = Game.Play.HeadY;
  ++Game.Play.StepCount;

  if (Game.Play.StepCount > 5 && Game.Play.StepCount % 2 == 0) {
    ++Game.Play.TailIndex;
    SetEraseLook();
    PaintCell(Game.TrailX[Game.Play.TailIndex], Game.TrailY[Game.Play.TailIndex]);
    SetBodyLook();
    Game.Arena[Game.TrailX[Game.Play.TailIndex]][Game.TrailY[Game.Play.TailIndex]] = CellFree;
  }

  DrawCounter(LevelCounter, Game.Play.Level);
  DrawCounter(PointsCounter, Game.Play.LevelTarget - Game.Play.StepCount);
  DrawCounter(LivesCounter, Game.Play.Lives);
  DrawCounter(DifficultyCounter, Game.Play.Difficulty);
}
