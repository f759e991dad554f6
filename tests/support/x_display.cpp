#include "support/x_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/close_request.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PollStep = std::chrono::milliseconds(50);

std::vector<char*> ArgvOf(std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Under the address sanitizer: the GL driver (Mesa's llvmpipe) is unloaded when the
// window closes, before the leak check at exit, and what its threads still hold then
// looks leaked, with no module to name. Loaded ahead of the program it stays until
// the end: its memory is reachable, its frames have names (tests/lsan.supp).
void KeepTheGlDriverForTheLeakCheck() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  if (!asan) return;
  glob_t found{};
  if (::glob("/usr/lib{,64,/*}/dri/swrast_dri.so", GLOB_BRACE, nullptr, &found) == 0) {
    const char* before = std::getenv("LD_PRELOAD");
    ::setenv("LD_PRELOAD", (std::string(found.gl_pathv[0]) + (before ? std::string(":") + before : "")).c_str(), 1);
    // The sanitizer's runtime need not come first: nothing the driver does precedes it.
    ::setenv("ASAN_OPTIONS", (std::string(asan) + ":verify_asan_link_order=0").c_str(), 1);
  }
  ::globfree(&found);
}

}  // namespace

bool VirtualDisplay::OnPath(const std::string& tool) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');) {
    if (::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

namespace {

uint32_t BigEndian32(const std::string& data, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(data[at]) << 24 |
                               static_cast<uint8_t>(data[at + 1]) << 16 |
                               static_cast<uint8_t>(data[at + 2]) << 8 |
                               static_cast<uint8_t>(data[at + 3]));
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  return static_cast<uint8_t>((pixel & mask) >> __builtin_ctz(mask));
}

// An xwd dump of a true-colour window with 8 bits a channel, 32 bits a pixel.
Image ParseXwd(const std::string& data) {
  constexpr std::size_t HeaderWords = 25;
  Image image;
  if (data.size() < 4 * HeaderWords) return image;
  uint32_t header[HeaderWords];
  for (std::size_t i = 0; i < HeaderWords; ++i) header[i] = BigEndian32(data, 4 * i);
  const uint32_t headerSize = header[0], width = header[4], height = header[5];
  const uint32_t byteOrder = header[7], bitsPerPixel = header[11], bytesPerLine = header[12];
  const uint32_t redMask = header[14], greenMask = header[15], blueMask = header[16];
  const uint32_t colourCount = header[19];
  const std::size_t pixelsAt = headerSize + 12u * colourCount;
  // Four bytes a pixel; three where xwd packs them (a window whose colour map is not
  // installed, as when another window has the focus).
  const uint32_t pixelBytes = bitsPerPixel / 8;
  if ((bitsPerPixel != 32 && bitsPerPixel != 24) || bytesPerLine < pixelBytes * width ||
      data.size() < pixelsAt + std::size_t{bytesPerLine} * height) {
    return image;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(3u * width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const std::size_t at = pixelsAt + std::size_t{y} * bytesPerLine + std::size_t{pixelBytes} * x;
      uint32_t pixel = 0;
      for (uint32_t b = 0; b < pixelBytes; ++b) {
        const auto byte = static_cast<uint8_t>(data[at + b]);
        pixel |= static_cast<uint32_t>(byte) << (byteOrder == 0 ? 8 * b : 8 * (pixelBytes - 1 - b));
      }
      uint8_t* rgb = image.rgb.data() + 3u * (std::size_t{y} * width + x);
      rgb[0] = Channel(pixel, redMask);
      rgb[1] = Channel(pixel, greenMask);
      rgb[2] = Channel(pixel, blueMask);
    }
  }
  return image;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() {
  for (const pid_t child : {windowManager_, server_}) {
    if (child > 0) Stop(child);
  }
}

void VirtualDisplay::Stop(pid_t child) {
  // The X server notices a signal only between two waits: one that comes just before
  // it starts waiting sleeps until its next timer (minutes away), so it is sent again
  // until the server has gone.
  for (int tries = 0; tries < 50; ++tries) {
    ::kill(child, SIGTERM);
    if (WaitForExit(child, std::chrono::milliseconds(100))) return;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

void VirtualDisplay::EndServer(bool crash) {
  if (crash) {
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
  } else {
    Stop(server_);
  }
  server_ = -1;
}

std::vector<std::string> VirtualDisplay::MissingTools() {
  std::vector<std::string> missing;
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "xprop"}) {
    if (!OnPath(tool)) missing.emplace_back(tool);
  }
  return missing;
}

bool VirtualDisplay::Start(const std::string& size) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  server_ = ::fork();
  if (server_ == 0) {
    ::close(ready[0]);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    // No reset when the last client leaves: a reset closes every client that is still
    // connecting at that moment, such as a program opening its window just as a tool's
    // poll ends, and the busier the machine, the longer that moment lasts.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                     size + "x24", "-nolisten", "tcp", "-noreset"};
    ::execvp("Xvfb", ArgvOf(argv).data());
    _exit(127);
  }
  ::close(ready[1]);
  // Xvfb writes the display number it took once it accepts clients.
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
    char buffer[16];
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  if (number.find('\n') == std::string::npos) return false;
  name_ = ":" + number.substr(0, number.find('\n'));
  // The private server has no session bus beside it, and a program that asks SDL for
  // one (the screen saver, input methods) is told so at once. Left to itself libdbus
  // forks to start one, and the child of a program whose other threads (the clip's
  // encoders) hold the sanitizers' allocator hung there before its exec, the program
  // waiting for it.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zwirbel-test-session-bus", 1);
  return true;
}

// Whether the window manager maps a window of ours within the time.
static bool MapsAWindow(Display* display, std::chrono::milliseconds timeout) {
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, probe, StructureNotifyMask);
  XMapWindow(display, probe);
  XFlush(display);
  bool mapped = false;
  const auto deadline = Clock::now() + timeout;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (!mapped && Clock::now() < deadline) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, probe, MapNotify, &event)) {
      mapped = true;
    } else {
      ::poll(&connection, 1, static_cast<int>(PollStep.count()));
    }
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return mapped;
}

bool VirtualDisplay::StartWindowManager() {
  windowManager_ = Spawn({"openbox"}, "/dev/null", "/dev/null");
  // It has taken over once it announces itself on the root window, and it serves
  // requests once it has mapped a window of ours. A map request that reaches
  // openbox while it starts up can stay unread until the next request comes (the
  // program's window would then stay unmapped, and SDL waits for it forever), so
  // the probe window is made anew until one is mapped.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    Display* display = XOpenDisplay(name_.c_str());
    if (!display) return false;
    const unsigned long root = DefaultRootWindow(display);
    const bool announced = !WindowProperty(root, "_NET_SUPPORTING_WM_CHECK").empty();
    const bool serves = announced && MapsAWindow(display, std::chrono::milliseconds(500));
    XCloseDisplay(display);
    if (serves) return true;
    std::this_thread::sleep_for(PollStep);
  }
  return false;
}

std::vector<unsigned long> VirtualDisplay::WindowProperty(unsigned long window,
                                                          const std::string& name) const {
  std::vector<unsigned long> items;
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name.c_str(), False), 0, 1 << 20,
                         False, AnyPropertyType, &type, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs, sign-extended.
    const auto* longs = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<unsigned long>(longs[i]) & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  XCloseDisplay(display);
  return items;
}

pid_t VirtualDisplay::Spawn(const std::vector<std::string>& argv, const std::string& outPath,
                            const std::string& errPath, const std::string& workDir) const {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) _exit(127);
    ::setenv("DISPLAY", name_.c_str(), 1);
    if (argv[0] == ZWIRBEL_BINARY) KeepTheGlDriverForTheLeakCheck();
    ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    std::vector<std::string> copy = argv;
    ::execvp(copy[0].c_str(), ArgvOf(copy).data());
    _exit(127);
  }
  return child;
}

ToolResult VirtualDisplay::Run(const std::vector<std::string>& argv) const {
  ToolResult result;
  int out[2];
  if (::pipe(out) != 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> copy = argv;
    ::execvp(copy[0].c_str(), ArgvOf(copy).data());
    _exit(127);
  }
  ::close(out[1]);
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<unsigned long> VirtualDisplay::WaitForWindow(const std::string& title,
                                                           std::chrono::milliseconds timeout) const {
  // xdotool takes a regular expression: the title's own characters stand for themselves.
  std::string pattern = "^";
  for (const char c : title) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  pattern += '$';
  const auto deadline = Clock::now() + timeout;
  do {
    const ToolResult found = Run({"xdotool", "search", "--onlyvisible", "--name", pattern});
    if (found.exitCode == 0 && !found.out.empty()) return std::stoul(found.out);
    std::this_thread::sleep_for(PollStep);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

Image VirtualDisplay::Capture(unsigned long window) const {
  return ParseXwd(Run({"xwd", "-silent", "-id", std::to_string(window)}).out);
}

bool VirtualDisplay::Maximize(unsigned long window) const {
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;  // as a player asks
  const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XCloseDisplay(display);
  return sent != 0;
}

bool VirtualDisplay::RequestClose(unsigned long window) const {
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return false;
  const bool sent = RequestWindowClose(display, window);
  XCloseDisplay(display);
  return sent;
}

std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

long DifferingPixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) {
    return std::max(long{a.width} * a.height, long{b.width} * b.height);
  }
  long differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) differing += a.At(x, y) != b.At(x, y);
  }
  return differing;
}
