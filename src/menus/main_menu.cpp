#include "menus/main_menu.h"

#include <array>
#include <string>

#include "menus/difficulty_menu.h"
#include "menus/menu_column.h"
#include "menus/message_screens.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "widgets/banner.h"

const std::array<std::string, 9> MainMenuLabels = {
    "Neues Spiel",   "Einzelne Mission spielen",
    "Spiel laden",   "Spiel speichern",
    "Neuer Spieler", "Bestenliste",
    "Anleitung",     "Info zum Spiel",
    "Ende",
};

namespace {

constexpr int16_t NewGameButton = 1;
constexpr int16_t EndButton = 9;

// The actions of buttons 1 to 8; "Ende" leaves the menu.
const std::array<void (*)(), 8> MainMenuActions = {
    DifficultyMenu, ShowNotYet, ShowNotYet,       ShowNotYet,
    EnterPlayerName, ShowNotYet, ShowInstructions, ShowInfo,
};

void DrawMainScreenBanner() {
  DrawTitleBanner(10, 4, "ZWIRBEL", "-------------", "Version 1.0 Beta", CreditLine, "", "off");
}

}  // namespace

void DrawMainMenuButtons(int16_t selected) { DrawMenuColumn(MainMenuLabels, selected); }

void RedrawMainScreen() {
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
  DrawMainScreenBanner();
  DrawMainMenuButtons(0);
  MouseSetRange(0, 0, 640, 480);  // the play screen confined it to the status strip
  Console.Delay(100);
  MouseShow();
}

void MainMenu() {
  DrawMainScreenBanner();  // over the buttons the caller drew, without clearing
  MouseShow();
  do {
    // The pass's only reading: every test below uses it, also after an action.
    PollInput(Game.Input);
    for (int16_t k = 1; k < EndButton; ++k) {
      if (!MenuButtonHit(Game.Input, k)) continue;
      MouseHide();
      DrawMainMenuButtons(k);
      MainMenuActions[static_cast<std::size_t>(k - 1)]();
      if (k == NewGameButton) {
        MouseHide();
        RedrawMainScreen();
        // Away from the column and the game's click forgotten, so that neither a held
        // button nor this pass's later tests act on the click that chose the difficulty.
        MouseMoveTo(30, 200);
        Game.Input.buttons = 0;
      } else {
        RedrawMainScreen();
      }
    }
  } while (!MenuButtonHit(Game.Input, EndButton));
  MouseHide();
  DrawMainMenuButtons(EndButton);
}
