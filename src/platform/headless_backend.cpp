// The headless machine: no window, the clock is the machine's own and jumps
// forward when the program pauses or waits.
#include <ctime>

#include "platform/backends.h"

namespace {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(const LocalDateTime& start) : start_(start) {}

  bool OpenDisplay(std::string&) override { return true; }
  bool HasDisplay() const override { return false; }
  void ShowFrame(const Frame&) override {}
  uint64_t Ticks() override { return now_; }
  void Sleep(uint32_t ms, std::chrono::steady_clock::time_point) override { now_ += ms; }
  void PollEvents() override {}
  // Machine time never runs backwards here: with now_ at 500, an `until` of 800 sets 800, while
  // 300 or no value leaves 500.
  void WaitForInput(std::optional<uint64_t> until) override {
    if (until && *until > now_) now_ = *until;
  }
  void WarpPointer(int, int) override {}

  LocalDateTime Clock() override {
    // The start time plus machine time, counted in whole calendar seconds.
    std::tm calendar{};
    calendar.tm_year = start_.year - 1900;
    calendar.tm_mon = start_.month - 1;
    calendar.tm_mday = start_.day;
    calendar.tm_hour = start_.hour;
    calendar.tm_min = start_.minute;
    // Seconds and hundredths are added to now_ before dividing, so their carry isn't lost. A start
    // at 58.50 s with now_ at 2700 gives 61200 ms: 61 seconds on top of the start's minute, and 20
    // hundredths left over.
    uint64_t ms = static_cast<uint64_t>(start_.second) * 1000 +
                  static_cast<uint64_t>(start_.hundredths) * 10 + now_;
    calendar.tm_sec = 0;
    // timegm and gmtime_r both work in UTC, so the local start time passes through without a time
    // zone or daylight-saving shift, and gmtime_r supplies the weekday and any rollover of day,
    // month or year.
    std::time_t seconds = timegm(&calendar) + static_cast<std::time_t>(ms / 1000);
    gmtime_r(&seconds, &calendar);
    return LocalDateTime{calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
                         calendar.tm_wday,        calendar.tm_hour,    calendar.tm_min,
                         calendar.tm_sec,         static_cast<int>(ms % 1000 / 10)};
  }

 private:
  LocalDateTime start_;
  uint64_t now_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(const LocalDateTime& start) {
  return std::make_unique<HeadlessBackend>(start);
}
