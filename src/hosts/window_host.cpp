// The window host: the PC's screen, keyboard, mouse and time over an SDL2 window.
// The machine's time runs by the host's clock: pauses sleep to absolute deadlines,
// and waits for input block on SDL's events.
//
// The host connects to the desktop when the run asks whether there is one, before
// anything shows; the window opens with the first frame shown (the text screen at
// start), so OpenDisplay, called when graphics start, only reports whether it could.
#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>

#include "hosts/desktop.h"
#include "hosts/hosts.h"
#include "hosts/host_clock.h"
#include "hosts/window_input.h"
#include "hosts/window_screen.h"
#include "platform/stop_signals.h"

namespace {

// Sleep waits for events until this close to the deadline, then sleeps exactly.
constexpr int64_t SleepMarginNs = 2'000'000;
// The longest single wait for host input.
constexpr uint64_t MaxWaitMs = 1000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Sleeps to the deadline, or until a stop signal is caught: its descriptor becomes
// readable, caught by whichever thread, before or during the sleep.
void SleepUntil(int64_t deadlineNs) {
  pollfd caught{StopSignalDescriptor(), POLLIN, 0};
  for (int64_t left; StopSignal() == 0 && (left = deadlineNs - MonotonicNs()) > 0;) {
    const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    if (::ppoll(&caught, 1, &wait, nullptr) > 0) return;
  }
}

// SDL's waits go on through a signal: a thread that waits for a stop signal wakes
// them with an event of its own, and they give way to the machine, which ends the run.
void WakeWaitsOnStopSignal() {
  const Uint32 wake = SDL_RegisterEvents(1);
  if (wake == static_cast<Uint32>(-1) || StopSignalDescriptor() < 0) return;
  // The signals themselves go to the program's other threads, whose blocking calls they cut short.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  std::thread([wake] {
    pollfd caught{StopSignalDescriptor(), POLLIN, 0};
    while (::poll(&caught, 1, -1) < 0) {
    }
    SDL_Event event{};
    event.type = wake;
    SDL_PushEvent(&event);
  }).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

class WindowHost final : public Host {
 public:
  WindowHost(const WindowOptions& options, std::optional<LocalDateTime> replayClock)
      : screen_(options), input_(screen_, options.pause), replayClock_(replayClock) {}

  void Attach(HostEvents& pc) override {
    pc_ = &pc;
    input_.Attach(pc);
    // Before SDL connects: the server can go while SDL starts up too.
    EndTheRunWhenTheXServerIsLost(pc);
  }

  bool OpenDisplay(std::string& whyNot) override { return Open(whyNot); }
  bool CanOpenDisplay(std::string& whyNot) override { return screen_.Connect(whyNot); }

  void ShowFrame(const IndexedFrame& frame) override {
    std::string whyNot;
    if (!Open(whyNot)) return;
    // Converted and put on screen by the pause or wait that follows, inside its time.
    screen_.Take(frame);
  }

  void ShowStopped(bool stopped, const char* title) override { screen_.ShowStopped(stopped, title); }

  void Sleep(std::chrono::steady_clock::time_point until) override {
    // steady_clock is CLOCK_MONOTONIC, the clock of MonotonicNs.
    const int64_t deadline =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    screen_.PresentPending();
    const bool open = screen_.IsOpen();
    while (open && pc_->TakesInput() && !pc_->Away() && StopSignal() == 0) {
      const int64_t waitMs = (deadline - MonotonicNs() - SleepMarginNs) / 1'000'000;
      if (waitMs <= 0) break;
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(StepWhilePointerMoves(waitMs)))) {
        HandleQueued(event);
      }
      if (input_.Pads()) input_.Pads()->MovePointer();
    }
    if (pc_->Away()) return;  // what is left of the pause goes on once the machine may run again
    SleepUntil(deadline);
    if (open && pc_->TakesInput()) PollEvents();
  }

  void PollEvents() override {
    screen_.PresentPending();
    if (!screen_.IsOpen()) return;
    SDL_Event event;
    if (SDL_PollEvent(&event)) HandleQueued(event);
    if (input_.Pads()) input_.Pads()->MovePointer();
  }

  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override {
    screen_.PresentPending();
    const int64_t start = MonotonicNs();
    // Longer waits are made of several; the machine waits again.
    const int ms = static_cast<int>(std::min<uint64_t>(timeoutMs.value_or(MaxWaitMs), MaxWaitMs));
    if (!screen_.IsOpen()) {
      SleepUntil(start + int64_t{ms} * 1'000'000);  // no window, no input: only time passes
    } else {
      // Leaves the event in the queue for PollEvents.
      SDL_WaitEventTimeout(nullptr, static_cast<int>(StepWhilePointerMoves(ms)));
    }
    return std::max<uint64_t>(1, static_cast<uint64_t>((MonotonicNs() - start + 999'999) / 1'000'000));
  }

  // Only the host's events are served (the click that brings the focus back goes no
  // further than that).
  bool ServeWhileAway() override {
    SDL_Event event;
    if (!screen_.IsOpen() || !SDL_WaitEvent(&event)) return false;
    HandleQueued(event);
    return true;
  }

  void Resumed() override {
    if (input_.Pads()) input_.Pads()->Resume();
  }

  LocalDateTime Clock(uint64_t machineMs) override {
    return replayClock_ ? ClockAfter(*replayClock_, machineMs) : HostLocalTime();
  }

  void WarpPointer(int x, int y) override {
    SDL_Window* window = screen_.Window();
    if (!window || SDL_GetKeyboardFocus() != window) return;  // never steal the pointer
    if (const auto to = screen_.Mapping().ToWindow(x, y)) SDL_WarpMouseInWindow(window, to->x, to->y);
  }

 private:
  bool Open(std::string& whyNot) {
    const bool wasOpen = screen_.IsOpen();
    const bool open = screen_.Open(whyNot);
    if (open && !wasOpen) {
      input_.Start();
      WakeWaitsOnStopSignal();
    }
    return open;
  }

  // Tells `first` and the events queued behind it, then draws the picture once if
  // they asked for it: a storm of exposures and resizes costs one redraw. The events
  // behind a button going down wait while the PC takes no input.
  void HandleQueued(const SDL_Event& first) {
    input_.Handle(first);
    SDL_Event event;
    while (pc_->TakesInput() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      input_.Handle(event);
    }
    screen_.PresentPending();
  }

  // A wait is cut into steps while a gamepad moves the pointer.
  int64_t StepWhilePointerMoves(int64_t ms) const {
    const Gamepads* pads = input_.Pads();
    return pads && pads->PointerMoving() ? std::min<int64_t>(ms, Gamepads::StepMs) : ms;
  }

  HostEvents* pc_ = nullptr;
  // The input goes before the screen it refers to.
  WindowScreen screen_;
  WindowInput input_;
  std::optional<LocalDateTime> replayClock_;
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowOptions& options,
                                     std::optional<LocalDateTime> replayClock) {
  return std::make_unique<WindowHost>(options, replayClock);
}
