// The host's local date and time, to the hundredth of a second.
#pragma once

#include "platform/machine.h"

LocalDateTime HostLocalTime();
