#include "menus/difficulty_menu.h"

#include <array>
#include <cstdint>
#include <string>

#include "game/arena.h"
#include "game/play_loop.h"
#include "game/status_panel.h"
#include "menus/main_menu.h"
#include "menus/menu_column.h"
#include "menus/message_screens.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "widgets/bevel.h"

const std::array<std::string, 6> DifficultyLabels = {
    "Einfachst", "Es wird schon schwerer", "Normal", "Schwer", "H\x94llisch schwer", "Hilfe",
};

namespace {

constexpr int16_t HelpButton = 6;

void DrawDifficultyButtons(int16_t selected) { DrawMenuColumn(DifficultyLabels, selected); }

void DrawDifficultyScreen() {
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
  DrawWindow(160, 80, 480, 360, 2, 1, 3, "Schwierigkeitsstufe", true);
  DrawDifficultyButtons(0);
  MouseShow();
}

}  // namespace

void DifficultyMenu() {
  int16_t played = 0;
  DrawDifficultyScreen();
  // The buttons lie where the main menu's do: the click that opened this window may
  // still be held, so only a press that begins after the window is drawn chooses.
  bool leftUpSinceDrawn = false;
  do {
    // The pass's only reading: every test below uses it, also after a game or the help.
    PollInput(Game.Input);
    if ((Game.Input.buttons & LeftButtonAlone) == 0) leftUpSinceDrawn = true;
    if (leftUpSinceDrawn) {
      for (int16_t k = 1; k < HelpButton; ++k) {
        if (!MenuButtonHit(Game.Input, k)) continue;
        MouseHide();
        DrawDifficultyButtons(k);
        Game.Play.Difficulty = k;
        StartNewGame();  // the first play screen shows level 1, five lives, step count 1
        DrawStatusPanel();
        PlayLevels();
        played = 1;
      }
      if (MenuButtonHit(Game.Input, HelpButton)) {
        MouseHide();
        DrawDifficultyButtons(HelpButton);
        ShowDifficultyHelp();
        DrawDifficultyScreen();
        leftUpSinceDrawn = false;
      }
    }
    // Still the reading of the pass: the click that started the game ends the menu.
  } while (!(Game.Input.buttons == LeftButtonAlone && played == 1));
  MouseShow();
}
