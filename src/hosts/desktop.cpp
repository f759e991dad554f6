#include "hosts/desktop.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host.h"

namespace {

// A property of the root window, a list of 32-bit items; empty when it is not set.
std::vector<unsigned long> RootList(Display* display, const char* property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False),
                         0, 4096, False, type, &actualType, &format, &count, &remaining,
                         &data) == Success &&
      data && actualType == type && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return items;
}

int ReportXError(Display* display, XErrorEvent* error) {
  // Gone between an event and the request: the window, or a picture or GC that SDL
  // makes for it while it goes (a destroyed window's queued resizes, say).
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadGC) return 0;
  char text[128];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "zwirbel: X error %s in request %d; going on\n", text, error->request_code);
  return 0;
}

// Told when the X server is lost; Xlib's handler has no room for it.
HostEvents* DisplayListener = nullptr;

// The server can be lost in two threads at once (the program's and the one that wakes
// SDL's waits on a stop signal, over a connection of its own): the first ends the
// run, and the other waits for that.
int EndOnLostXServer(Display* display) {
  static std::atomic<bool> entered = false;
  if (entered.exchange(true)) {
    for (;;) ::pause();
  }
  std::fprintf(stderr, "zwirbel: lost the connection to the X server %s\n", DisplayString(display));
  DisplayListener->DisplayLost();
  std::abort();  // not reached: the compiler cannot see DisplayLost's [[noreturn]] through the call
}

// The X display of a window on X; null elsewhere.
Display* XDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace

bool DesktopDoesFullscreen(SDL_Window* window) {
  Display* display = XDisplayOf(window);
  if (!display) return true;
  if (RootList(display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) return false;
  const std::vector<unsigned long> supported = RootList(display, "_NET_SUPPORTED", XA_ATOM);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  return std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}

void SurviveVanishedWindows() {
  // SDL's X driver asks for the frame around its window on every move; with a window
  // manager that frame can be gone by the time the request arrives.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) {
    XSetErrorHandler(ReportXError);
  }
}

void EndTheRunWhenTheXServerIsLost(HostEvents& pc) {
  DisplayListener = &pc;
  XSetIOErrorHandler(EndOnLostXServer);
}

void WatchForDestroyedWindows() {
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
}

bool DestroysWindow(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11 || !window) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return x.type == DestroyNotify && SDL_GetWindowWMInfo(window, &info) &&
         info.subsystem == SDL_SYSWM_X11 && x.xdestroywindow.window == info.info.x11.window;
}

bool DesktopHasGpuOpenGl(SDL_Window* window) {
  Display* display = XDisplayOf(window);
  if (!display) return true;
  if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE"); software && *software && std::strcmp(software, "0") != 0) {
    return false;
  }
  int opcode = 0, event = 0, error = 0;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    if (XQueryExtension(display, extension, &opcode, &event, &error)) return true;
  }
  return false;
}
