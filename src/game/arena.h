// The arena of a life and the snake's step over it.
#pragma once

void ResetArena();
void SnakeStep();
