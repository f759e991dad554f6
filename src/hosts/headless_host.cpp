// The headless host, the reference of the contract in platform/host.h: no display,
// no real time, no events; a pause or a wait takes none, so the machine time jumps
// forward at once.
#include "hosts/host_clock.h"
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

  LocalDateTime Clock(uint64_t machineMs) override { return ClockAfter(start_, machineMs); }

 private:
  LocalDateTime start_;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const LocalDateTime& start) {
  return std::make_unique<HeadlessHost>(start);
}
