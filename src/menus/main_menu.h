// The main menu.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "input/mouse_keyboard.h"

// The buttons' labels from top to bottom, as the screen shows them (code page 437).
extern const std::array<std::string, 9> MainMenuLabels;

void MainMenu();
void DrawMainMenuButtons(int16_t selected);
void RedrawMainScreen();
