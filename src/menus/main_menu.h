// The main menu.
#pragma once

#include <cstdint>

#include "input/mouse_keyboard.h"

void MainMenu();
void DrawMainMenuButtons(int16_t selected);
void RedrawMainScreen();
