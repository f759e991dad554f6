// The main menu.
#pragma once

#include <cstdint>

#include "input/mouse_keyboard.h"

// The one reading of the mouse that both menus poll into.
extern InputState Input;

void MainMenu();
void DrawMainMenuButtons(int16_t selected);
void RedrawMainScreen();
