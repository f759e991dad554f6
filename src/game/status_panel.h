// The play screen and the screen between lives.
#pragma once

#include <string>

// The player's name: written only by EnterPlayerName.
extern std::string PlayerName;

void DrawStatusPanel();
void ShowLifeLost();
