// The headless machine: no window, no real time; a pause or a wait takes none, so
// the machine time jumps forward at once.
#include "hosts/backends.h"
#include "hosts/host_clock.h"

namespace {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(const LocalDateTime& start) : start_(start) {}

  bool OpenDisplay(std::string&) override { return true; }
  bool HasDisplay() const override { return false; }
  void ShowFrame(const IndexedFrame&) override {}
  void Sleep(uint32_t, std::chrono::steady_clock::time_point) override {}
  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override { return timeoutMs.value_or(0); }
  void PollEvents() override {}
  void WarpPointer(int, int) override {}

  LocalDateTime Clock(uint64_t machineMs) override { return ClockAfter(start_, machineMs); }

 private:
  LocalDateTime start_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(const LocalDateTime& start) {
  return std::make_unique<HeadlessBackend>(start);
}
