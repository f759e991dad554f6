/*
 * Draws the play screen with its status strip, and the message between lives. DrawStatusPanel
 * clears and rebuilds everything, digits last so that they lie on the panels; during play
 * SnakeStep refreshes single numbers through DrawCounter. The values come from Game.Play, so
 * callers must update it before drawing.
 */
#include "game/status_panel.h"

#include <string>

#include "game/arena.h"
#include "input/mouse_keyboard.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "widgets/bevel.h"
#include "widgets/numerals.h"

// The literal is split after \x81 because a hex escape takes in every hex digit that follows, and
// the c of "cken" is one.
const char* const RestartLine = "Zum Neustart des Levels bitte Enter Dr\x81" "cken.";
const char* const TooOftenLine = "Sie haben sich jetzt zu oft in Schwanz gebissen und sind Tot.";
const char* const BackToMenuLine = "Um ins Hauptmenu zur\x81" "ckzukehren bitte Enter Dr\x81" "cken.";

namespace {

// The counters' digits: all on one row, at one size.
constexpr int32_t CounterY = 440;
constexpr int32_t CounterSize = 7;

constexpr std::size_t TextLimit = 255;

// Texts hold at most 255 characters; what goes beyond is cut off.
std::string Joined(const std::string& first, const std::string& second,
                   const std::string& third) {
  // The cut comes after joining, so a long name costs the end of the line first.
  return (first + second + third).substr(0, TextLimit);
}

void ClearScreen() {
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
}

}  // namespace

void DrawCounter(const Counter& counter, int32_t value) {
  DrawNumber(counter.x, CounterY, CounterSize, counter.digitCount, value);
}

void DrawStatusPanel() {
  ClearScreen();
  DrawWindow(0, 0, 640, 480, 1, 1, 2, "", false);
  DrawPanel(10, 10, 630, 395, 0, 1);
  for (const StatusField& field : StatusFields) {
    DrawWindow(field.windowX1, 405, field.windowX2, 470, 2, 1, 3, field.caption, true);
    DrawPanel(field.panelX1, 430, field.panelX2, 465, 3, 1);
  }
  DrawCounter(LevelCounter, Game.Play.Level);
  DrawCounter(NeededPointsCounter, 0);
  // Shows the step count itself; SnakeStep then draws the steps left in its place, 100 - 2 = 98
  // after the first step of level 1.
  DrawCounter(PointsCounter, Game.Play.StepCount);
  DrawCounter(TotalPointsCounter, 0);
  DrawCounter(LivesCounter, Game.Play.Lives);
  DrawCounter(DifficultyCounter, Game.Play.Difficulty);
  MouseSetRange(0, 400, 640, 480);
  MouseShow();
}

void ShowLifeLost() {
  ClearScreen();
  DrawWindow(10, 190, 630, 290, 2, 1, 3, "", false);
  // PlayLevels has already taken the life off, so 0 here means the game is over.
  if (Game.Play.Lives > 0) {
    Graphics.OutTextXY(320, 200, Joined("Das war`s wohl, ", Game.PlayerName, "!"));
    Graphics.OutTextXY(320, 220,
                       Joined("Sie haben aber noch ", std::to_string(Game.Play.Lives), " Leben."));
    Graphics.OutTextXY(320, 260, RestartLine);
  } else {
    Graphics.OutTextXY(320, 200, Joined("Das war`s wohl endg\x81" "ltig, ", Game.PlayerName, "!"));
    Graphics.OutTextXY(320, 220, TooOftenLine);
    Graphics.OutTextXY(320, 260, BackToMenuLine);
  }
  // Holds the message until Enter; no buffer is passed, as the text typed does not matter.
  Console.ReadLine(nullptr, 0);
  ClearScreen();
}
