// The browser machine: the PC's screen on the page's canvas (browser_canvas), the
// page's keyboard, mouse, touches and gamepads (browser_input) and clock. Pauses and
// waits sleep through Asyncify: the page is idle until an input event or the due
// time, polling only while a gamepad is connected. While the page is hidden, or has
// lost the focus it had, the machine stands still.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "hosts/backends.h"
#include "hosts/browser_canvas.h"
#include "hosts/browser_input.h"
#include "hosts/browser_sleep.h"
#include "hosts/host_clock.h"

EM_JS(int, zw_has_focus, (), { return document.hasFocus(); });

// The page's title says when the machine stands still, as the window's does.
EM_JS(void, zw_show_stopped, (int stopped), {
  document.title = stopped ? "Zwirbel (angehalten)" : "Zwirbel";
});

namespace {

bool replayPaused = false;  // the page's replay bar has paused the replay

class BrowserBackend final : public Backend {
 public:
  explicit BrowserBackend(std::optional<LocalDateTime> replayClock) : replayClock_(replayClock) {
    // The window's own focus, not that of an element in the page on its way down.
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Focus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Focus);
    emscripten_set_visibilitychange_callback(this, true, &Visibility);
    EmscriptenVisibilityChangeEvent visibility{};
    emscripten_get_visibility_status(&visibility);
    hidden_ = visibility.hidden;
    focused_ = hadFocus_ = zw_has_focus();
  }

  // The next run of the program in the page listens for itself.
  ~BrowserBackend() override { emscripten_html5_remove_all_event_listeners(); }

  bool OpenDisplay(std::string&) override { return true; }

  void ShowFrame(const IndexedFrame& frame) override { canvas_.Show(frame); }

  void Sleep(uint32_t ms, std::chrono::steady_clock::time_point since) override {
    // The pause ends ms after it began, plus the time the machine stood still.
    double stoodStill = 0;
    for (;;) {
      stoodStill += StandStill();
      const double left = ms + stoodStill - MsSince(since);
      if (left <= 0) break;
      // The page's timer ends the pause on time on average, a little early or late:
      // once it has run out, the pause is over.
      const double step = Step(left);
      const bool ranOut = SleepInPage(step, false);
      if (input_.GamepadsConnected()) input_.Deliver();
      if (ranOut && step == left && !Stopped()) break;
    }
    PollEvents();
  }

  void PollEvents() override { input_.Deliver(); }

  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override {
    const auto start = std::chrono::steady_clock::now();
    double stoodStill = StandStill();
    if (!input_.Pending()) {
      // Longer waits are made of several; the machine waits again.
      SleepInPage(Step(timeoutMs ? std::max(0.0, static_cast<double>(*timeoutMs) - MsSince(start)) : -1), true);
      stoodStill += StandStill();
    }
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(MsSince(start) - stoodStill)));
  }

  LocalDateTime Clock(uint64_t machineMs) override {
    return replayClock_ ? ClockAfter(*replayClock_, machineMs) : HostLocalTime();
  }

  // A page cannot move the browser's pointer.
  void WarpPointer(int, int) override {}

 private:
  static double MsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  }

  // A sleep is cut into steps while a gamepad is connected, for it to be polled.
  double Step(double ms) const {
    if (!input_.GamepadsConnected()) return ms;
    return ms < 0 ? BrowserInput::StepMs : std::min<double>(ms, BrowserInput::StepMs);
  }

  // Waits while the page is hidden or has lost the focus it had; the milliseconds it stood still.
  double StandStill() {
    const auto start = std::chrono::steady_clock::now();
    if (!Stopped()) return 0;
    while (Stopped()) SleepInPage(-1, false);
    input_.Resume();
    return MsSince(start);
  }

  bool Stopped() const { return replayPaused || hidden_ || (hadFocus_ && !focused_); }

  static EM_BOOL Focus(int type, const EmscriptenFocusEvent*, void* self) {
    auto& backend = *static_cast<BrowserBackend*>(self);
    backend.focused_ = type == EMSCRIPTEN_EVENT_FOCUS;
    backend.hadFocus_ = backend.hadFocus_ || backend.focused_;
    zw_show_stopped(backend.Stopped());
    WakeInPage(false);
    return false;
  }

  static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    auto& backend = *static_cast<BrowserBackend*>(self);
    backend.hidden_ = event->hidden;
    zw_show_stopped(backend.Stopped());
    WakeInPage(false);
    return false;
  }

  BrowserCanvas canvas_;
  BrowserInput input_{canvas_};
  bool hidden_ = false, focused_ = false, hadFocus_ = false;
  std::optional<LocalDateTime> replayClock_;
};

}  // namespace

// The replay bar's pause: the machine stands still, as while the page is hidden.
extern "C" EMSCRIPTEN_KEEPALIVE void zw_pause_replay(int paused) {
  replayPaused = paused;
  zw_show_stopped(paused);
  WakeInPage(false);
}

std::unique_ptr<Backend> MakeBrowserBackend(std::optional<LocalDateTime> replayClock) {
  return std::make_unique<BrowserBackend>(replayClock);
}
