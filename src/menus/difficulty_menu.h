// The difficulty menu.
#pragma once

#include <cstdint>

void DifficultyMenu();
void DrawDifficultyButtons(int16_t selected);
