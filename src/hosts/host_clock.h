// The host's local date and time, to the hundredth of a second.
#pragma once

#include "platform/host.h"

LocalDateTime HostLocalTime();
