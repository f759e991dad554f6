#include "shell/main_sequence.h"

#include "input/mouse_keyboard.h"
#include "menus/main_menu.h"
#include "menus/message_screens.h"
#include "widgets/banner.h"
#include "widgets/numerals.h"

void StartUpShow() {
  ShowMakerLogo();
  if (MouseReset()) MouseSetCursor(ArrowCursor);
  // Also without a driver: the mouse service takes every call regardless.
  MouseSetRange(0, 0, 640, 480);
  // The cursor stays hidden through the wait for Enter that follows.
}

void MainSequence() {
  InitDigitSegments();  // before any number is drawn
  EnterPlayerName();
  DrawMainMenuButtons(0);
  MainMenu();
}
