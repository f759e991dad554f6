// The run of the program: start-up in text and graphics mode, the main sequence, the farewell.
#pragma once

#include <cstdint>

#include "state/game_state.h"

class Session;

struct PlayTime {
  long days, hours, minutes;
};

// Whole days, hours and minutes from start to end, to the minute; 0 when the
// clock went back.
PlayTime ElapsedPlayTime(const ClockReading& start, const ClockReading& end);
// Program entry: the whole run; gives the exit code. A replay's jump to the machine
// time `jumpTo` (0: none) holds from the run's first moment. `scriptChecked`: the
// script was checked whole already (by the run before a jump, or by a headless run of
// it), so the run does not read it twice.
int RunProgram(int argc, char** argv, uint64_t jumpTo = 0, bool scriptChecked = false);
// The session tools of the run under way (the page's replay bar); null between runs.
Session* RunningSession();
