/*
 * Reads the host's local time, and computes a reproducible clock from a start time plus elapsed
 * machine time.
 */
#include "hosts/host_clock.h"

#include <time.h>

#include <ctime>

LocalDateTime HostLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(now.tv_nsec / 10'000'000)};
}

LocalDateTime ClockAfter(const LocalDateTime& start, uint64_t machineMs) {
  std::tm calendar{};
  calendar.tm_year = start.year - 1900;
  calendar.tm_mon = start.month - 1;
  calendar.tm_mday = start.day;
  calendar.tm_hour = start.hour;
  calendar.tm_min = start.minute;
  // Seconds and hundredths join the milliseconds so that they carry: 59.99 s plus 20 ms is 60010
  // ms, one minute and one hundredth.
  uint64_t ms = static_cast<uint64_t>(start.second) * 1000 +
                static_cast<uint64_t>(start.hundredths) * 10 + machineMs;
  calendar.tm_sec = 0;
  // timegm and gmtime_r both work in UTC, so the host's time zone and daylight saving never shift
  // the result.
  std::time_t seconds = timegm(&calendar) + static_cast<std::time_t>(ms / 1000);
  gmtime_r(&seconds, &calendar);
  return LocalDateTime{calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
                       calendar.tm_wday,        calendar.tm_hour,    calendar.tm_min,
                       calendar.tm_sec,         static_cast<int>(ms % 1000 / 10)};
}
