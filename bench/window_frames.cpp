// The window's frame path as the X server sees it, run on the X server of
// DISPLAY (e.g. Xvfb -screen 0 1920x1080x24):
//   zwirbel_window_frames ZWIRBEL [SCALE] [-- OPTION...]
// SCALE (default 2) goes to the program as --scale; the OPTIONs after "--" are
// passed on as they are, e.g. "-- --fit" (the picture fitted into the window
// of SCALE) or "-- --fullscreen".
// - start to first frame: from the start of the program to the first damage of
//   its window (XDamage) after which the window shows the start-up text, over
//   several starts;
// - key to changed screen: an X key event (XTest) in the name entry, to the
//   damage of the window that shows the typed letter (or its removal);
// - a game at 20 ms a step ("Höllisch schwer", played by a script): the CPU
//   time of all the program's threads (/proc/PID/task/*/schedstat) over a run
//   of frames, as a share of one core and per frame.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/close_request.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Program {
  pid_t pid = -1;
  Clock::time_point started;
};

Program Start(const std::vector<std::string>& argv) {
  Program program;
  std::fflush(stdout);
  program.started = Clock::now();
  program.pid = fork();
  if (program.pid == 0) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    execv(args[0], args.data());
    _exit(127);
  }
  return program;
}

void Stop(Program& program) {
  kill(program.pid, SIGTERM);
  waitpid(program.pid, nullptr, 0);
}

// CPU time of every thread of the process, in ms.
double CpuMs(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
      double ns = 0;
      if (in >> ns) total += ns / 1e6;
    }
    closedir(dir);
  }
  return total;
}

// A window can go between its mapping and the request about it (SDL makes its
// window anew for OpenGL): such errors are noted, not fatal.
bool xError = false;
int NoteXError(Display*, XErrorEvent*) {
  xError = true;
  return 0;
}

class Watcher {
 public:
  Watcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XDamageQueryExtension(display_, &damageEvent_, &damageError_);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~Watcher() {
    if (display_) XCloseDisplay(display_);
  }
  bool Ok() const { return display_ != nullptr; }

  // Waits for the program's window to be mapped; watches its damage from then on.
  std::optional<Window> WaitForWindow(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      XEvent event;
      if (!Next(event, deadline)) break;
      if (event.type == MapNotify && Watch(event.xmap.window)) return window_;
    }
    return std::nullopt;
  }

  // The time of the next damage of the window, if one comes in time.
  std::optional<Clock::time_point> NextDamage(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    while (Next(event, deadline)) {
      if (event.type == MapNotify) Watch(event.xmap.window);  // SDL's window made anew
      if (event.type == damageEvent_ + XDamageNotify && reinterpret_cast<XDamageNotifyEvent&>(event).damage == damage_) {
        const auto at = Clock::now();
        XDamageSubtract(display_, damage_, None, None);
        XFlush(display_);
        return at;
      }
    }
    return std::nullopt;
  }

  // Damages that come until `quiet` passes without one.
  void Drain(Clock::duration quiet) {
    while (NextDamage(quiet)) {
    }
  }

  // Whether the window shows anything but black: the start-up text has come,
  // not only the window's background. The whole window: the text screen lies
  // in the middle of the picture, the picture in the middle of a full screen.
  bool ShowsInk() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool ink = false;
    for (int y = 0; y < attributes.height && !ink; ++y) {
      for (int x = 0; x < attributes.width && !ink; ++x) ink = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    }
    XDestroyImage(image);
    return ink;
  }

  void Focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  void Key(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

  void Close() { RequestWindowClose(display_, window_); }

 private:
  // Watches the damage of a window just mapped; false if it is gone already.
  bool Watch(Window window) {
    xError = false;
    const Damage damage = XDamageCreate(display_, window, XDamageReportNonEmpty);
    XSync(display_, False);
    if (xError) return false;
    window_ = window;
    damage_ = damage;
    return true;
  }

  bool Next(XEvent& event, Clock::time_point deadline) {
    while (!XPending(display_)) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      fd_set read;
      FD_ZERO(&read);
      FD_SET(ConnectionNumber(display_), &read);
      timeval wait{0, static_cast<suseconds_t>(std::min<double>(Ms(left) * 1000, 100000))};
      select(ConnectionNumber(display_) + 1, &read, nullptr, nullptr, &wait);
    }
    XNextEvent(display_, &event);
    return true;
  }

  Display* display_;
  int damageEvent_ = 0, damageError_ = 0;
  Window window_ = 0;
  Damage damage_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Percentile90(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() * 9 / 10];
}

// The program's command line: ZWIRBEL --scale SCALE OPTION..., and `more`.
using Command = std::vector<std::string>;

Command With(Command command, const Command& more) {
  command.insert(command.end(), more.begin(), more.end());
  return command;
}

void StartToFirstFrame(const Command& zwirbel) {
  std::vector<double> took;
  for (int run = 0; run < 9; ++run) {
    Watcher watcher;
    Program program = Start(zwirbel);
    if (watcher.WaitForWindow(std::chrono::seconds(10))) {
      while (const auto frame = watcher.NextDamage(std::chrono::seconds(10))) {
        if (!watcher.ShowsInk()) continue;
        took.push_back(Ms(*frame - program.started));
        break;
      }
    }
    Stop(program);
  }
  std::printf("start to first frame: median %.1f ms (%zu starts)\n", Median(took), took.size());
}

void KeyToChangedScreen(const Command& zwirbel) {
  Watcher watcher;
  Program program = Start(zwirbel);
  std::vector<double> took;
  if (watcher.WaitForWindow(std::chrono::seconds(10))) {
    // The logo comes after two seconds and waits for Enter.
    watcher.Drain(std::chrono::milliseconds(2500));
    watcher.Focus();
    watcher.Key(XK_Return);
    watcher.Drain(std::chrono::milliseconds(500));
    for (int key = 0; key < 40; ++key) {
      const auto pressed = Clock::now();
      watcher.Key(key % 2 == 0 ? XK_a : XK_BackSpace);
      if (const auto shown = watcher.NextDamage(std::chrono::seconds(2))) took.push_back(Ms(*shown - pressed));
      watcher.Drain(std::chrono::milliseconds(100));
    }
    watcher.Close();
  }
  waitpid(program.pid, nullptr, 0);
  std::printf("key to changed screen: median %.2f ms, 90th percentile %.2f ms (%zu keys)\n", Median(took),
              Percentile90(took), took.size());
}

void GameAt20Ms(const Command& zwirbel) {
  const std::string script = "/tmp/zwirbel-window-frames.zws";
  {
    std::ofstream out(script);
    out << "wait 2500\nkey Enter\nwait 500\ntype Anna\nkey Enter\nwait 500\n"
           "click 320 135\nwait 500\nclick 320 295\nwait 500\n"
           "key Right\nwait 990\nkey Down\nwait 400\nkey Left\nwait 3000\nclose\n";
  }
  Watcher watcher;
  Program program = Start(With(zwirbel, {"--script", script}));
  double share = 0, perFrame = 0;
  int frames = 0;
  if (watcher.WaitForWindow(std::chrono::seconds(10))) {
    // The game: frames 20 ms apart. Measured from its 10th frame over 80 more.
    std::vector<Clock::time_point> shown;
    double cpuAtStart = 0;
    Clock::time_point start;
    while (const auto at = watcher.NextDamage(std::chrono::seconds(10))) {
      if (!shown.empty() && Ms(*at - shown.back()) > 40) shown.clear();  // not yet the game
      shown.push_back(*at);
      if (shown.size() == 10) {
        cpuAtStart = CpuMs(program.pid);
        start = *at;
      }
      if (shown.size() == 90) {
        const double cpu = CpuMs(program.pid) - cpuAtStart;
        const double wall = Ms(*at - start);
        frames = 80;
        share = cpu / wall;
        perFrame = cpu / frames;
        break;
      }
    }
  }
  waitpid(program.pid, nullptr, 0);
  std::printf("game at 20 ms a step: %.1f %% of a core, %.2f ms CPU a frame (%d frames)\n", 100 * share,
              perFrame, frames);
}

}  // namespace

int main(int argc, char** argv) {
  // ZWIRBEL [SCALE] [-- OPTION...]
  int options = 2;
  while (options < argc && std::string(argv[options]) != "--") ++options;
  if (argc < 2 || options > 3 || std::string(argv[1]) == "--") {
    std::fprintf(stderr, "usage: %s ZWIRBEL [SCALE] [-- OPTION...]\n", argv[0]);
    return 2;
  }
  const Command zwirbel = With({argv[1], "--scale", options == 3 ? argv[2] : "2"},
                               Command(argv + std::min(options + 1, argc), argv + argc));
  if (!Watcher().Ok()) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(NoteXError);
  StartToFirstFrame(zwirbel);
  KeyToChangedScreen(zwirbel);
  GameAt20Ms(zwirbel);
}
