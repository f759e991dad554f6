// The host's local date and time, to the hundredth of a second.
#pragma once

#include "platform/host.h"

LocalDateTime HostLocalTime();
// The date and time machineMs after `start`, counted in whole calendar seconds: the
// clock of a headless run and of a replay, the same at every speed.
LocalDateTime ClockAfter(const LocalDateTime& start, uint64_t machineMs);
