// The window itself: opened where the desktop has room, with its renderer and icon,
// put in full screen and back, its title saying when the machine stands still. Its
// picture is drawn in window_screen_draw.cpp.
#include "hosts/window_screen.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "hosts/desktop.h"
#include "hosts/icon.h"
#include "platform/graphics_device.h"

namespace {

constexpr int WindowIconSize = 64;
// More than SDL's video, the window and its renderer take when they start.
constexpr std::size_t StartRoomBytes = 8u << 20;

// Why no desktop took the window: none announced, or which could not be opened.
std::string WhyNoDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasX = x && *x, hasWayland = wayland && *wayland;
  if (!hasX && !hasWayland) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  const std::string xName = hasX ? std::string("the X display ") + x : "";
  const std::string waylandName = hasWayland ? std::string("the Wayland display ") + wayland : "";
  const std::string which = hasX && hasWayland ? "neither " + xName + " nor " + waylandName + " could be opened"
                                               : xName + waylandName + " could not be opened";
  return which + " (SDL: " + SDL_GetError() + ")";
}

// Where the window opens: its size for the desktop's usable area, less the frame
// the window manager puts around it (none before the window shows, or without
// one), the window with its frame in the middle of that area.
SDL_Rect OpeningPlace(SDL_Window* window, int scale) {
  constexpr Extent Screen{ScreenWidth, ScreenHeight};  // text mode fits inside
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &usable) != 0) {
    const Extent size = OpeningSize({}, Screen, scale);
    return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height};
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const Extent size = OpeningSize({usable.w - left - right, usable.h - top - bottom}, Screen, scale);
  return {usable.x + left + (usable.w - left - right - size.width) / 2,
          usable.y + top + (usable.h - top - bottom - size.height) / 2, size.width, size.height};
}

// Xlib does not check all of its allocations while it starts (its locale's, say):
// the room that SDL's start and the window take is made sure of before each.
void MakeSureOfStartRoom() {
  void* room = ::mmap(nullptr, StartRoomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, StartRoomBytes);
}

void PlaceWindow(SDL_Window* window, const SDL_Rect& place) {
  SDL_SetWindowSize(window, place.w, place.h);
  SDL_SetWindowPosition(window, place.x, place.y);
}

}  // namespace

WindowScreen::~WindowScreen() {
  if (destroyed_) return;  // the process ends: SDL's video stays up until then (below)
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (format_) SDL_FreeFormat(format_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  // SDL's video stays up until the process ends. SDL wakes its own event
  // wait by an event to the window over a second X connection; when the X
  // server takes that after the window has gone, SDL's closing of that
  // connection reads the error, and the program would end as on a lost X server.
}

bool WindowScreen::Connect(std::string& whyNot) {
  if (!connected_ && openError_.empty()) ConnectToDesktop();
  whyNot = openError_;
  return connected_;
}

bool WindowScreen::Open(std::string& whyNot) {
  if (!window_ && Connect(whyNot)) OpenWindow();
  return window_ != nullptr;
}

void WindowScreen::ConnectToDesktop() {
  // Only a real desktop will do: without one, SDL would pick its invisible offscreen
  // driver. Wayland only where a compositor is announced: its probe complains on
  // stderr otherwise. SDL_VIDEODRIVER in the environment still wins over this hint.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "x11,wayland" : "x11");
  // The window's class (X) and application id (Wayland) are the desktop entry's name,
  // so that docks show its icon and group the window under it; the environment wins.
  ::setenv("SDL_VIDEO_X11_WMCLASS", ZWIRBEL_APP_ID, 0);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", ZWIRBEL_APP_ID, 0);
  // SIGINT and SIGTERM are the program's own (stop_signals.h), not a closed window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  MakeSureOfStartRoom();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    openError_ = "cannot open a window: " + WhyNoDesktop() +
                 "; without a window, a script plays headless: zwirbel --headless --script FILE";
    return;
  }
  SurviveVanishedWindows();
  WatchForDestroyedWindows();
  connected_ = true;
}

void WindowScreen::OpenWindow() {
  MakeSureOfStartRoom();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // On a high-density desktop the renderer draws in its physical pixels.
  window_ = SDL_CreateWindow("Zwirbel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth,
                             ScreenHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = CreateRenderer();
  if (!window_ || !renderer_) {
    // With the display there, what fails is the program's memory (a software renderer
    // and a window need little else): an internal failure, not a missing display.
    throw std::runtime_error(std::string("the window could not be made (SDL: ") + SDL_GetError() + ")");
  }
  SetIcon();  // before the window shows, so that the desktop sees it from the start
  const SDL_Rect place = OpeningPlace(window_, options_.scale);
  PlaceWindow(window_, place);
  SDL_ShowWindow(window_);
  SDL_PumpEvents();  // the frame's size comes as an event
  // Shown, the window has its frame, and so takes less room or another place.
  if (const SDL_Rect framed = OpeningPlace(window_, options_.scale); !SDL_RectEquals(&framed, &place)) {
    PlaceWindow(window_, framed);
  }
  SDL_ShowCursor(SDL_DISABLE);
  if (options_.fullscreen) SetFullscreen(true);
}

// OpenGL where a graphics card draws it; where the CPU would, SDL's software
// renderer straight into the X server's shared memory, which costs less. Its
// stretch does not blend as OpenGL does, so with it --fit smooths the picture
// itself (Smoothed). An SDL_RENDER_DRIVER in the environment still wins.
SDL_Renderer* WindowScreen::CreateRenderer() {
  if (!DesktopHasGpuOpenGl(window_)) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, 0);
  // Frames are uploaded in a 32-bit format the renderer keeps its textures
  // in (the window's own for the software renderer), so that nothing
  // converts them again on the way to the screen.
  SDL_RendererInfo info{};
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
  if (renderer && SDL_GetRendererInfo(renderer, &info) == 0) {
    smoothOnCpu_ = options_.Fills() && std::strcmp(info.name, "software") == 0;
    const auto* formats = info.texture_formats;
    const auto* end = formats + info.num_texture_formats;
    const auto fourBytes = [](Uint32 format) {
      return !SDL_ISPIXELFORMAT_FOURCC(format) && SDL_BYTESPERPIXEL(format) == 4;
    };
    if (std::find(formats, end, windowFormat) != end && fourBytes(windowFormat)) {
      textureFormat_ = windowFormat;
    } else if (const auto* any = std::find_if(formats, end, fourBytes); any != end) {
      textureFormat_ = *any;
    }
  }
  format_ = SDL_AllocFormat(textureFormat_);
  if (!format_) {
    if (renderer) SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return renderer;
}

// The desktop icon's picture, at the size window lists and task bars show.
void WindowScreen::SetIcon() {
  Frame icon = DrawIcon(WindowIconSize);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.rgb.data(), icon.width, icon.height, 24, 3 * icon.width, SDL_PIXELFORMAT_RGB24);
  if (!surface) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

ScreenMapping WindowScreen::Mapping() const {
  Extent window, output;
  SDL_GetWindowSize(window_, &window.width, &window.height);
  SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
  // --scale N in the desktop's units: N times the density in the renderer's pixels.
  const int density = window.width > 0 ? std::max(1, output.width / window.width) : 1;
  return {window, output, {frame_.width, frame_.height},
          options_.Fills() ? Scaling::Fit : Scaling::WholeFactor, options_.scale * density};
}

// Full screen through the window manager where one can; without one, the
// window itself covers its display. Either way the window comes back where
// and as large as it was: SDL alone would keep the full screen's size without
// a window manager, and picture and pointer would be off.
void WindowScreen::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  }
  if (on && DesktopDoesFullscreen(window_)) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else if (on) {
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullscreen_ = on;
  Redraw();
}

void WindowScreen::ShowStopped(bool stopped, const char* title) {
  SDL_SetWindowTitle(window_, title);
  if (stopped == stopped_) return;
  stopped_ = stopped;
  if (fullscreen_) Redraw();
}
