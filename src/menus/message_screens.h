// The name entry and the message screens.
#pragma once

#include <string>

// The player's name: written only by EnterPlayerName.
extern std::string PlayerName;

void EnterPlayerName();
void ShowInfo();
void ShowInstructions();
void ShowNotYet();
void ShowDifficultyHelp();
