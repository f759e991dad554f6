// The browser host: the PC's screen on the page's canvas (browser_canvas), the page's
// keyboard, mouse, touches and gamepads (browser_input), its focus and visibility, and
// its clock. Pauses and waits sleep through Asyncify: the page is idle until an input
// event or the due time, polling only while a gamepad is connected.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "hosts/hosts.h"
#include "hosts/browser_canvas.h"
#include "hosts/browser_input.h"
#include "hosts/browser_sleep.h"
#include "hosts/host_clock.h"

EM_JS(int, zw_has_focus, (), { return document.hasFocus(); });

// The page's title, and its own "angehalten" over the picture while the machine stands still.
EM_JS(void, zw_show_stopped, (int stopped, const char* title), {
  document.title = UTF8ToString(title);
  if (Module.onStopped) Module.onStopped(!!stopped);
});

// A replay's jump under way (machine time now of until; now == until: landed), for the
// page's replay bar.
EM_JS(void, zw_running_unseen, (double now, double until), {
  if (Module.onUnseen) Module.onUnseen(now, until);
});

// What the program waits for (KeyboardWait: 0 nothing, 1 a key, 2 text), for the page's
// hints and its device keyboard.
EM_JS(void, zw_waiting, (int what), {
  if (Module.onWaiting) Module.onWaiting(what);
});

namespace {

class BrowserHost;
BrowserHost* PageHost = nullptr;  // the run's, for the page's own calls

class BrowserHost final : public Host {
 public:
  explicit BrowserHost(std::optional<LocalDateTime> replayClock) : replayClock_(replayClock) {}
  // The next run of the program in the page listens for itself.
  ~BrowserHost() override {
    emscripten_html5_remove_all_event_listeners();
    if (PageHost == this) PageHost = nullptr;
  }

  // The page holds the machine (its help is open) or lets it go: the game stands still
  // meanwhile, as while the page is hidden.
  void Hold(bool held) {
    held_ = held;
    EmscriptenVisibilityChangeEvent visibility{};
    emscripten_get_visibility_status(&visibility);
    pc_->Hidden(visibility.hidden || held_);
    WakeInPage(false);
  }

  void Attach(HostEvents& pc) override {
    pc_ = &pc;
    PageHost = this;
    input_.emplace(canvas_, pc);
    // The window's own focus, not that of an element in the page on its way down.
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Focus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Focus);
    emscripten_set_visibilitychange_callback(this, true, &Visibility);
    EmscriptenVisibilityChangeEvent visibility{};
    emscripten_get_visibility_status(&visibility);
    pc.Hidden(visibility.hidden);
    pc.Focus(zw_has_focus());
  }

  bool OpenDisplay(std::string&) override { return true; }

  void ShowFrame(const IndexedFrame& frame) override { canvas_.Show(frame); }

  // The page's title says when the machine stands still, as the window's does.
  void ShowStopped(bool stopped, const char* title) override { zw_show_stopped(stopped, title); }

  void Sleep(std::chrono::steady_clock::time_point until) override {
    TellWaiting();
    while (!pc_->Away()) {
      const double left = -MsSince(until);
      if (left <= 0) return PollEvents();
      // The page's timer ends the pause on time on average, a little early or late:
      // once it has run out, the pause is over.
      const double step = Step(left);
      const bool ranOut = SleepInPage(step, false);
      if (input_->GamepadsConnected()) input_->Deliver();
      if (ranOut && step == left && !pc_->Away()) return PollEvents();
    }
  }

  void PollEvents() override { input_->Deliver(); }

  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override {
    TellWaiting();
    const auto start = std::chrono::steady_clock::now();
    if (!input_->Pending()) {
      // Longer waits are made of several; the machine waits again.
      SleepInPage(Step(timeoutMs ? std::max(0.0, static_cast<double>(*timeoutMs) - MsSince(start)) : -1), true);
    }
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(MsSince(start))));
  }

  // The page's focus and visibility come by their callbacks, which wake the sleep.
  bool ServeWhileAway() override {
    SleepInPage(-1, false);
    return true;
  }

  void Resumed() override { input_->Resume(); }

  // A jump in the page's replay: the page paints, runs its timers and its bar's
  // buttons (a close among them, told here), and shows how far the jump has come.
  void RunsUnseen(uint64_t now, uint64_t until) override {
    zw_running_unseen(static_cast<double>(now), static_cast<double>(until));
    if (now < until) GiveTurnInPage();
    PollEvents();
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

  void TellWaiting() {
    const KeyboardWait waiting = pc_->WaitsFor();
    if (waiting == toldWaiting_) return;
    toldWaiting_ = waiting;
    zw_waiting(static_cast<int>(waiting));
  }

  // A sleep is cut into steps while a gamepad is connected, for it to be polled.
  double Step(double ms) const {
    if (!input_->GamepadsConnected()) return ms;
    return ms < 0 ? BrowserInput::StepMs : std::min<double>(ms, BrowserInput::StepMs);
  }

  static EM_BOOL Focus(int type, const EmscriptenFocusEvent*, void* self) {
    static_cast<BrowserHost*>(self)->pc_->Focus(type == EMSCRIPTEN_EVENT_FOCUS);
    WakeInPage(false);
    return false;
  }

  static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    auto& host = *static_cast<BrowserHost*>(self);
    host.pc_->Hidden(event->hidden || host.held_);
    WakeInPage(false);
    return false;
  }

  HostEvents* pc_ = nullptr;
  BrowserCanvas canvas_;
  std::optional<BrowserInput> input_;  // from Attach on
  std::optional<LocalDateTime> replayClock_;
  KeyboardWait toldWaiting_ = KeyboardWait::None;
  bool held_ = false;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void zw_hold_machine(int held) {
  if (PageHost) PageHost->Hold(held != 0);
}

std::unique_ptr<Host> MakeBrowserHost(std::optional<LocalDateTime> replayClock) {
  return std::make_unique<BrowserHost>(replayClock);
}
