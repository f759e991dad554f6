// The name entry and the message screens.
#pragma once

void EnterPlayerName();
void ShowInfo();
void ShowInstructions();
void ShowNotYet();
void ShowDifficultyHelp();
