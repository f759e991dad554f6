// The run of the program: start-up in text and graphics mode, the main sequence, the farewell.
#pragma once

#include "state/game_state.h"

struct PlayTime {
  long days, hours, minutes;
};

// Whole days, hours and minutes from start to end, to the minute; 0 when the
// clock went back.
PlayTime ElapsedPlayTime(const ClockReading& start, const ClockReading& end);
// Program entry: the whole run; gives the exit code.
int RunProgram(int argc, char** argv);
