#include "game/arena.h"

#include "game/play_loop.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "widgets/numerals.h"

PlayState Play;
std::array<std::array<uint8_t, ArenaRows + 1>, ArenaColumns + 1> Arena;
std::array<int16_t, TrailLength + 1> TrailX;
std::array<int16_t, TrailLength + 1> TrailY;
bool SnakeStarted;

namespace {

constexpr uint8_t CellFree = 0;
constexpr uint8_t CellOccupied = 15;

void SetBodyLook() { Graphics.SetFillStyle(9, 3); }
void SetEraseLook() { Graphics.SetFillStyle(1, 0); }

void PaintCell(int x, int y) { Graphics.Bar(6 * x + 5, 6 * y + 5, 6 * x + 10, 6 * y + 10); }

}  // namespace

void ResetArena() {
  for (auto& column : Arena) column.fill(CellFree);
  TrailX.fill(0);
  TrailY.fill(0);
  Play.LastKey = 0;
  Play.DirY = 0;
  Play.DirX = 0;
  SnakeStarted = false;
  Play.HeadX = 40;
  Play.HeadY = 40;
  Play.StepCount = 1;
  Play.TailIndex = 0;
}

void SnakeStep() {
  SetBodyLook();

  // The snake waits at its start cell until the first extended key of the life; from then
  // on it steps on every pass, whatever key was read last, so a plain key cannot let the
  // head run on unpainted and untested.
  if (Play.LastKey > GameExtendedKeyBase) SnakeStarted = true;
  if (!SnakeStarted) return;

  if (Arena[Play.HeadX][Play.HeadY] != CellFree) {
    Play.HeadX = 1;
    SetEraseLook();
  }
  if (Arena[Play.HeadX][Play.HeadY] == CellFree) {
    PaintCell(Play.HeadX, Play.HeadY);
    Arena[Play.HeadX][Play.HeadY] = CellOccupied;
  }

  Console.Delay(static_cast<unsigned>(Play.StepDelay));

  TrailX[Play.StepCount] = Play.HeadX;
  TrailY[Play.StepCount] = Play.HeadY;
  ++Play.StepCount;

  if (Play.StepCount > 5 && Play.StepCount % 2 == 0) {
    ++Play.TailIndex;
    SetEraseLook();
    PaintCell(TrailX[Play.TailIndex], TrailY[Play.TailIndex]);
    SetBodyLook();
    Arena[TrailX[Play.TailIndex]][TrailY[Play.TailIndex]] = CellFree;
  }

  DrawNumber(50, 440, 7, 3, Play.Level);
  DrawNumber(278, 440, 7, 4, Play.LevelTarget - Play.StepCount);
  DrawNumber(515, 440, 7, 1, Play.Lives);
  DrawNumber(590, 440, 7, 1, Play.Difficulty);
}
