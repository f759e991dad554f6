// The difficulty menu.
#pragma once

#include <array>
#include <string>

// The buttons' labels from top to bottom, as the screen shows them (code page 437).
extern const std::array<std::string, 6> DifficultyLabels;

void DifficultyMenu();
