// The window's frame path as the X server sees it, run on the X server of
// DISPLAY (e.g. Xvfb -screen 0 1920x1080x24):
//   zwirbel_window_frames ZWIRBEL [SCALE] [-- OPTION...]
// SCALE (default 2) goes to the program as --scale; "fill" gives none, the
// program's default (the picture filling the window it opens as large as the
// desktop leaves room for); the OPTIONs after "--" are passed on as they are,
// e.g. "-- --fullscreen".
// - start to first frame: from the start of the program to the first damage of
//   its window (XDamage) after which the window shows the start-up text, over
//   several starts; beside it the first damage of all, the window's background;
// - key to changed screen: an X key event (XTest) in the name entry, to the
//   damage of the window that shows the typed letter (or its removal);
// - a game at 20 ms a step ("Höllisch schwer", played by a script): the CPU
//   time of all the program's threads (/proc/PID/task/*/schedstat) over a run
//   of frames, as a share of one core and per frame, and the steps a second
//   that those frames show.
// Whatever goes wrong (no X server, one that goes away or stops answering, the
// program ending early or not showing what is waited for in time, SIGINT,
// SIGTERM or SIGHUP to this benchmark) ends the program it started, reaps it,
// says why on stderr and exits non-zero (1; by the signal for a signal).
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/close_request.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Seconds(Clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", Ms(d) / 1000);
  return text;
}

// The program started and the game's script, for the failure paths and the
// signal handlers to end and remove; 0 and "" when there is none.
volatile sig_atomic_t child = 0;
char scriptPath[64] = "";
const char* volatile stage = "";  // the measurement under way, for the messages

// SIGINT, SIGTERM and SIGHUP, and the watchdog's SIGALRM.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) sigaddset(&signals, signal);
  return signals;
}

// Holds the stop signals back while it lives, so that a handler never sees a
// child half started or half reaped.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    const sigset_t stop = StopSignals();
    sigprocmask(SIG_BLOCK, &stop, &before_);
  }
  ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  const sigset_t& Before() const { return before_; }

 private:
  sigset_t before_;
};

// Ends the program if one runs: SIGTERM, SIGKILL if it has not ended 5 s
// later; reaps it. True if it took SIGKILL. Async-signal-safe calls only: the
// signal handlers use it too.
bool EndChild() {
  const pid_t pid = child;
  if (pid <= 0) return false;
  kill(pid, SIGTERM);
  const timespec step{0, 20'000'000};
  for (int tries = 0; tries < 250; ++tries) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) {
      child = 0;
      return false;
    }
    nanosleep(&step, nullptr);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  child = 0;
  return true;
}

void RemoveScript() {
  if (scriptPath[0]) unlink(scriptPath);
  scriptPath[0] = '\0';
}

[[noreturn]] void Fail(const std::string& why) {
  const sigset_t stop = StopSignals();
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  std::fprintf(stderr, "zwirbel_window_frames: %s%s%s\n", stage, *stage ? ": " : "", why.c_str());
  EndChild();
  RemoveScript();
  std::exit(1);
}

void OnStopSignal(int signal) {
  constexpr char message[] = "zwirbel_window_frames: stopped by a signal; ending the program it started\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  EndChild();
  if (scriptPath[0]) unlink(scriptPath);
  std::signal(signal, SIG_DFL);
  raise(signal);  // delivered when the handler returns: the benchmark ends by the signal
}

// Xlib waits for the server's answers without a time limit: a watchdog ends
// the run when nothing has moved on for a minute (a stopped or hung server).
constexpr unsigned WatchdogSeconds = 60;

void MovingOn() { alarm(WatchdogSeconds); }

void OnWatchdog(int) {
  constexpr char message[] = "nothing moved on for 60 s: does the X server still answer?\n";
  const auto say = [](const char* text, std::size_t length) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);
  };
  say("zwirbel_window_frames: ", 23);
  const char* const now = stage;
  if (*now) {
    say(now, std::strlen(now));
    say(": ", 2);
  }
  say(message, sizeof message - 1);
  EndChild();
  if (scriptPath[0]) unlink(scriptPath);
  _exit(1);
}

std::string Ending(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// The program's wait status once it has ended (and is reaped), else nothing.
std::optional<int> Ended() {
  const StopSignalsHeld held;
  const pid_t pid = child;
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  child = 0;
  return status;
}

// The program's command line: ZWIRBEL --scale SCALE OPTION..., and `more`.
using Command = std::vector<std::string>;

Command With(Command command, const Command& more) {
  command.insert(command.end(), more.begin(), more.end());
  return command;
}

// Starts the program, its stdout to /dev/null; when it started. Should this
// benchmark die without a word (SIGKILL), the program gets SIGTERM.
Clock::time_point Start(const Command& command) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t benchmark = getpid();
  const StopSignalsHeld held;
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) Fail(std::string("cannot start the program: ") + std::strerror(errno));
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &held.Before(), nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != benchmark) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(args[0], args.data());
    std::fprintf(stderr, "zwirbel_window_frames: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  child = pid;
  return started;
}

// Ends the program (a start measured, nothing more wanted of it).
void Stop() {
  const StopSignalsHeld held;
  if (EndChild()) {
    std::fprintf(stderr, "zwirbel_window_frames: %s: the program did not end within 5 s of SIGTERM; killed\n",
                 stage);
  }
}

// Waits for the program to end by itself, as it should after `after`; fails
// when it does not in time or ends with anything but exit code 0.
void WaitForCleanEnd(Clock::duration timeout, const std::string& after) {
  const auto deadline = Clock::now() + timeout;
  const timespec step{0, 20'000'000};
  while (true) {
    MovingOn();
    if (const auto status = Ended()) {
      if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        Fail("the program ended with " + Ending(*status) + " after " + after);
      }
      return;
    }
    if (Clock::now() > deadline) {
      Fail("the program did not end within " + Seconds(timeout) + " after " + after);
    }
    nanosleep(&step, nullptr);
  }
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

std::string DisplayName() { return XDisplayName(nullptr); }

// A window can go between its mapping and the request about it (SDL makes its
// window anew for OpenGL): such errors are noted, not fatal.
bool xError = false;
int NoteXError(Display*, XErrorEvent*) {
  xError = true;
  return 0;
}

// The connection to the X server is gone (the server ended or dropped it).
int LostDisplay(Display*) { Fail("lost the connection to the X server of " + DisplayName()); }

// Opens the display of DISPLAY; five tries, 200 ms apart: an X server started
// without -noreset resets itself when its last client leaves, and drops a
// connection made meanwhile (ECONNRESET). One connection for the whole run
// keeps it from resetting between the program's starts.
Display* OpenDisplay() {
  if (DisplayName().empty()) Fail("DISPLAY is not set; it names the X server to measure on");
  const timespec pause{0, 200'000'000};
  for (int tries = 0; tries < 5; ++tries) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    nanosleep(&pause, nullptr);
  }
  Fail("cannot open the X display " + DisplayName() + " (is an X server running there?)");
}

// Watches the program's windows on one connection for the whole run: their
// mapping on the root window, told by their _NET_WM_PID from other clients'
// windows, and their damage.
class Watcher {
 public:
  Watcher() : display_(OpenDisplay()) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &damageError_)) Fail("the X server has no DAMAGE extension");
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) Fail("the X server has no XTEST extension");
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  ~Watcher() { XCloseDisplay(display_); }

  // Before a program starts: the last one's window and events are forgotten.
  void Forget() {
    window_ = 0;
    damage_ = 0;
    XSync(display_, True);
  }

  // Waits for the program's window to be mapped; watches its damage from then on.
  void WaitForWindow(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    while (Next(event, deadline)) {
      if (event.type == MapNotify && Watch(event.xmap.window)) return;
    }
    Fail("the program's window did not show within " + Seconds(timeout));
  }

  // The time of the next damage of the window, if one comes in time.
  std::optional<Clock::time_point> NextDamage(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    while (Next(event, deadline)) {
      if (event.type == MapNotify) Watch(event.xmap.window);  // SDL's window made anew
      if (event.type == damageEvent_ + XDamageNotify &&
          reinterpret_cast<XDamageNotifyEvent&>(event).damage == damage_) {
        const auto at = Clock::now();
        XDamageSubtract(display_, damage_, None, None);
        XFlush(display_);
        return at;
      }
    }
    return std::nullopt;
  }

  // The next damage, which must come in time.
  Clock::time_point NeedDamage(Clock::duration timeout, const std::string& showing) {
    if (const auto at = NextDamage(timeout)) return *at;
    Fail("the window did not change within " + Seconds(timeout) + " to show " + showing);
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
    if (code == 0) Fail(std::string("the X server's keyboard has no key ") + XKeysymToString(symbol));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

  void Close() { RequestWindowClose(display_, window_); }

 private:
  // Watches the damage of a window just mapped if the program made it; false
  // if it did not or the window is gone already.
  bool Watch(Window window) {
    xError = false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    const bool read = XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format,
                                         &items, &after, &value) == Success;
    const bool ours = read && value && format == 32 && items == 1 &&
                      *reinterpret_cast<unsigned long*>(value) == static_cast<unsigned long>(child);
    if (value) XFree(value);
    if (!ours || xError) return false;
    const Damage damage = XDamageCreate(display_, window, XDamageReportNonEmpty);
    XSync(display_, False);
    if (xError) return false;
    window_ = window;
    damage_ = damage;
    return true;
  }

  // The next event, or false once the deadline has passed; fails when the
  // program has ended meanwhile.
  bool Next(XEvent& event, Clock::time_point deadline) {
    while (!XPending(display_)) {
      MovingOn();
      if (const auto status = Ended()) Fail("the program ended early, with " + Ending(*status));
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      fd_set read;
      FD_ZERO(&read);
      FD_SET(ConnectionNumber(display_), &read);
      timeval wait{0, static_cast<suseconds_t>(std::min<double>(Ms(left) * 1000, 50000))};
      select(ConnectionNumber(display_) + 1, &read, nullptr, nullptr, &wait);
    }
    XNextEvent(display_, &event);
    return true;
  }

  Display* display_;
  int damageEvent_ = 0, damageError_ = 0;
  Atom pidAtom_ = None;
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

void StartToFirstFrame(Watcher& watcher, const Command& zwirbel) {
  stage = "start to first frame";
  std::vector<double> firstDamage, firstText;
  for (int run = 0; run < 9; ++run) {
    watcher.Forget();
    const auto started = Start(zwirbel);
    watcher.WaitForWindow(seconds(10));
    for (bool first = true;; first = false) {
      const auto frame = watcher.NeedDamage(seconds(10), "the start-up text");
      if (first) firstDamage.push_back(Ms(frame - started));
      if (watcher.ShowsInk()) {
        firstText.push_back(Ms(frame - started));
        break;
      }
    }
    Stop();
  }
  std::printf("start to first frame: median %.1f ms (%zu starts; the window's first damage, its background, "
              "%.1f ms)\n", Median(firstText), firstText.size(), Median(firstDamage));
}

void KeyToChangedScreen(Watcher& watcher, const Command& zwirbel) {
  stage = "key to changed screen";
  watcher.Forget();
  Start(zwirbel);
  watcher.WaitForWindow(seconds(10));
  // The logo comes after a second and waits for Enter.
  watcher.Drain(milliseconds(2500));
  watcher.Focus();
  watcher.Key(XK_Return);
  watcher.Drain(milliseconds(500));
  std::vector<double> took;
  for (int key = 0; key < 40; ++key) {
    const auto pressed = Clock::now();
    watcher.Key(key % 2 == 0 ? XK_a : XK_BackSpace);
    took.push_back(Ms(watcher.NeedDamage(seconds(5), "key " + std::to_string(key + 1) + " of 40") - pressed));
    watcher.Drain(milliseconds(100));
  }
  watcher.Close();
  WaitForCleanEnd(seconds(10), "the close request");
  std::printf("key to changed screen: median %.2f ms, 90th percentile %.2f ms (%zu keys)\n", Median(took),
              Percentile90(took), took.size());
}

// The game's script in a file of its own, removed at the end.
std::string WriteGameScript() {
  std::snprintf(scriptPath, sizeof scriptPath, "/tmp/zwirbel-window-frames-XXXXXX.zws");
  const int fd = mkstemps(scriptPath, 4);
  if (fd < 0) {
    scriptPath[0] = '\0';
    Fail(std::string("cannot write the game's script: ") + std::strerror(errno));
  }
  close(fd);
  std::ofstream out(scriptPath);
  out << "wait 2500\nkey Enter\nwait 500\ntype Anna\nkey Enter\nwait 500\n"
         "click 320 135\nwait 500\nclick 320 295\nwait 500\n"
         "key Right\nwait 990\nkey Down\nwait 400\nkey Left\nwait 3000\nclose\n";
  if (!out.flush()) Fail(std::string("cannot write the game's script ") + scriptPath);
  return scriptPath;
}

void GameAt20Ms(Watcher& watcher, const Command& zwirbel) {
  stage = "game at 20 ms a step";
  const std::string script = WriteGameScript();
  watcher.Forget();
  Start(With(zwirbel, {"--script", script}));
  const pid_t pid = child;
  watcher.WaitForWindow(seconds(10));
  // The game: its frames 20 ms apart, the menus' far fewer. Measured from the
  // 10th frame of the first ten no more than 40 ms apart, over 80 more.
  constexpr int Frames = 80;
  std::vector<Clock::time_point> shown;
  double cpuAtStart = 0;
  while (shown.size() < 10 + Frames) {
    const auto at = watcher.NeedDamage(seconds(10), "the game's frames");
    if (shown.size() < 10 && !shown.empty() && Ms(at - shown.back()) > 40) shown.clear();  // not yet the game
    shown.push_back(at);
    if (shown.size() == 10) cpuAtStart = CpuMs(pid);
  }
  const double cpu = CpuMs(pid) - cpuAtStart;
  const double wall = Ms(shown.back() - shown[9]);
  WaitForCleanEnd(seconds(30), "its script's end");
  RemoveScript();
  std::printf("game at 20 ms a step: %.1f %% of a core, %.2f ms CPU a frame (%d frames), %.2f steps a second\n",
              100 * cpu / wall, cpu / Frames, Frames, Frames * 1000 / wall);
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
  const std::string scale = options == 3 ? argv[2] : "2";
  const Command zwirbel = With(scale == "fill" ? Command{argv[1]} : Command{argv[1], "--scale", scale},
                               Command(argv + std::min(options + 1, argc), argv + argc));
  if (access(argv[1], X_OK) != 0) Fail(std::string("cannot run ") + argv[1] + ": " + std::strerror(errno));

  struct sigaction onStop {};
  onStop.sa_handler = OnStopSignal;
  sigemptyset(&onStop.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &onStop, nullptr);
  struct sigaction onWatchdog {};
  onWatchdog.sa_handler = OnWatchdog;
  sigemptyset(&onWatchdog.sa_mask);
  sigaction(SIGALRM, &onWatchdog, nullptr);
  MovingOn();
  XSetErrorHandler(NoteXError);
  XSetIOErrorHandler(LostDisplay);

  Watcher watcher;
  StartToFirstFrame(watcher, zwirbel);
  KeyToChangedScreen(watcher, zwirbel);
  GameAt20Ms(watcher, zwirbel);
}
