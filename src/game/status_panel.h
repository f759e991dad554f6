// The play screen and the screen between lives.
#pragma once

void DrawStatusPanel();
void ShowLifeLost();
