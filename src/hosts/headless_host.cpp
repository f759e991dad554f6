// The headless host, the reference of the contract in platform/host.h: no display,
// no real time, no events; a pause or a wait takes none, so the machine time jumps
// forward at once.
#include <ctime>

#include "hosts/hosts.h"

namespace {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(const LocalDateTime& start) : start_(start) {}

  void Attach(HostEvents&) override {}  // nothing ever happens to tell

  bool OpenDisplay(std::string&) override { return true; }
  bool HasDisplay() const override { return false; }
  void ShowFrame(const IndexedFrame&) override {}
  void ShowStopped(bool, const char*) override {}

  void Sleep(std::chrono::steady_clock::time_point) override {}
  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override { return timeoutMs.value_or(0); }
  void PollEvents() override {}
  bool ServeWhileAway() override { return false; }  // never away

  void WarpPointer(int, int) override {}

  LocalDateTime Clock(uint64_t machineMs) override {
    // The start time plus machine time, counted in whole calendar seconds.
    std::tm calendar{};
    calendar.tm_year = start_.year - 1900;
    calendar.tm_mon = start_.month - 1;
    calendar.tm_mday = start_.day;
    calendar.tm_hour = start_.hour;
    calendar.tm_min = start_.minute;
    uint64_t ms = static_cast<uint64_t>(start_.second) * 1000 +
                  static_cast<uint64_t>(start_.hundredths) * 10 + machineMs;
    calendar.tm_sec = 0;
    std::time_t seconds = timegm(&calendar) + static_cast<std::time_t>(ms / 1000);
    gmtime_r(&seconds, &calendar);
    return LocalDateTime{calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
                         calendar.tm_wday,        calendar.tm_hour,    calendar.tm_min,
                         calendar.tm_sec,         static_cast<int>(ms % 1000 / 10)};
  }

 private:
  LocalDateTime start_;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const LocalDateTime& start) {
  return std::make_unique<HeadlessHost>(start);
}
