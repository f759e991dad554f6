// The window's picture: the frame as the renderer's texture, presented whole-factor
// enlarged or fitted at 4:3, and the window's full screen.
#include "hosts/window_screen.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hosts/desktop.h"
#include "hosts/icon.h"
#include "platform/bitmap_fonts.h"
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

bool WindowScreen::Open(std::string& whyNot) {
  if (!window_ && openError_.empty()) OpenWindow();
  whyNot = openError_;
  return window_ != nullptr;
}

void WindowScreen::Take(const IndexedFrame& frame) {
  if (smoothOnCpu_) NoteChangedRows(frame);
  frame_.width = frame.width;
  frame_.height = frame.height;
  frame_.indices.assign(frame.indices.begin(), frame.indices.end());
  frame_.palette = frame.palette;
  uploaded_ = false;
  framePending_ = true;
}

void WindowScreen::OpenWindow() {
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
  // Xlib does not check all of its allocations while it starts (its locale's, say):
  // the room that SDL's start and the window take is made sure of first.
  if (void* room = ::mmap(nullptr, StartRoomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); room == MAP_FAILED) {
    throw std::bad_alloc();
  } else {
    ::munmap(room, StartRoomBytes);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    openError_ = "cannot open a window: " + WhyNoDesktop() +
                 "; without a window, a script plays headless: zwirbel --headless --script FILE";
    return;
  }
  SurviveVanishedWindows();
  WatchForDestroyedWindows();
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

// The streaming texture at this size, made anew when it had another; whether it was.
bool WindowScreen::SizeTexture(Extent size) {
  if (texture_ && size == textureSize_) return false;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
  textureSize_ = size;
  return true;
}

// The frame's 16 colours as pixels of the texture's format.
std::array<uint32_t, 16> WindowScreen::Colours() const {
  std::array<uint32_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const uint32_t rgb = frame_.palette[i];
    colours[i] = SDL_MapRGB(format_, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                            static_cast<Uint8>(rgb));
  }
  return colours;
}

// The frame into the texture, each screen pixel as a square of factor x
// factor texture pixels: the colours' pixels in the texture's format from
// a table, a row's copies by memcpy. False when there is no texture to show.
bool WindowScreen::Upload(int factor) {
  const int width = frame_.width * factor, height = frame_.height * factor;
  SizeTexture({width, height});
  if (!texture_) return false;
  const std::array<uint32_t, 16> colours = Colours();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return true;
  // The factor known to the compiler where it is 1 or 2, as it mostly is.
  const auto convert = [&](auto times) {
    const uint8_t* in = frame_.indices.data();
    auto* row = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < frame_.height; ++y, in += frame_.width) {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < frame_.width; ++x, out += times) std::fill_n(out, times, colours[in[x] & 15]);
      for (int copy = 1; copy < times; ++copy) {
        std::memcpy(row + copy * pitch, row, 4 * static_cast<std::size_t>(width));
      }
      row += static_cast<std::ptrdiff_t>(times) * pitch;
    }
  };
  if (factor == 1) {
    convert(std::integral_constant<int, 1>{});
  } else if (factor == 2) {
    convert(std::integral_constant<int, 2>{});
  } else {
    convert(factor);
  }
  SDL_UnlockTexture(texture_);
  uploaded_ = true;
  return true;
}

// Sharp pixels at any size: the screen enlarged by whole factors with hard
// edges, then smoothly shrunk to the picture area, so that only the output
// pixels on an edge between two screen pixels blend them. The renderer's
// blend does it (Smoothed does the same on the CPU).
SDL_Texture* WindowScreen::Enlarged(const Area& area) {
  const Extent factors = WholeFactorsBefore(area, {frame_.width, frame_.height});
  const Extent size{frame_.width * factors.width, frame_.height * factors.height};
  if (!enlarged_ || size != enlargedSize_) {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  size.width, size.height);
    enlargedSize_ = size;
    if (!enlarged_) return texture_;
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(renderer_, enlarged_) != 0) return texture_;
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return enlarged_;
}

// The screen rows that differ from the frame shown before, marked until they
// are drawn; all of them when the screen's size or colours changed.
void WindowScreen::NoteChangedRows(const IndexedFrame& frame) {
  const auto rows = static_cast<std::size_t>(frame.height), width = static_cast<std::size_t>(frame.width);
  if (frame.width != frame_.width || frame.height != frame_.height || frame.palette != frame_.palette ||
      changedRows_.size() != rows) {
    changedRows_.assign(rows, 1);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y) {
    if (std::memcmp(&frame.indices[y * width], &frame_.indices[y * width], width) != 0) changedRows_[y] = 1;
  }
}

// --fit by the CPU: the texture has the picture's size and gets the rows that
// show a changed screen row, so that SDL only copies it.
SDL_Texture* WindowScreen::Smoothed(const Area& area) {
  const Extent size{area.width, area.height};
  const auto rows = static_cast<std::size_t>(frame_.height);
  const bool resized = smooth_.SetSizes({frame_.width, frame_.height}, size);
  if (SizeTexture(size) || resized || changedRows_.size() != rows) changedRows_.assign(rows, 1);
  if (!texture_) return nullptr;
  smooth_.BlendRows(frame_.indices.data(), Colours(), changedRows_);
  // Only the rows written are locked: what a lock hands out need not hold the texture's pixels.
  for (const auto& [first, end] : smooth_.RowsShowing(changedRows_)) {
    const SDL_Rect band{0, first, size.width, end - first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) continue;
    for (int row = first; row < end; ++row) {
      smooth_.DrawRow(row, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                      static_cast<std::ptrdiff_t>(row - first) * pitch));
    }
    SDL_UnlockTexture(texture_);
  }
  std::fill(changedRows_.begin(), changedRows_.end(), 0);
  return texture_;
}

void WindowScreen::Redraw() {
  framePending_ = false;
  if (frame_.indices.empty()) return;
  const Area area = Mapping().Picture();
  SDL_Texture* picture = nullptr;
  if (smoothOnCpu_ && !area.Empty()) {
    picture = Smoothed(area);
    if (!picture) return;
  } else if (!smoothOnCpu_) {
    // By whole factors the texture has the picture's size, so that it is only
    // copied; --fit enlarges and shrinks it on the way, and so does a picture
    // shrunk below the screen's size.
    const int factor = options_.Fills() || area.width < frame_.width ? 1 : area.width / frame_.width;
    const Extent size{frame_.width * factor, frame_.height * factor};
    if ((!uploaded_ || textureSize_ != size) && !Upload(factor)) return;
    picture = options_.Fills() ? Enlarged(area) : texture_;
  }
  // Black around the picture; nothing to clear where it covers the output.
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  if (area.x > 0 || area.y > 0 || area.x + area.width < outputWidth || area.y + area.height < outputHeight) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (!area.Empty()) {
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_RenderCopy(renderer_, picture, nullptr, &target);
    if (stopped_ && fullscreen_) DrawStoppedBand(area);
  }
  SDL_RenderPresent(renderer_);
}

// Drawn on the window only, over its copy of the frame: the machine's picture,
// its screenshots and its clip never hold it.
void WindowScreen::DrawStoppedBand(const Area& area) {
  constexpr std::string_view Word = "angehalten";
  // The word a tenth of the picture high, at least as large as the text screen's letters.
  const int dot = std::max(1, area.height / 10 / TextCellHeight);
  const int bandHeight = 2 * TextCellHeight * dot;
  const SDL_Rect band{area.x, area.y + (area.height - bandHeight) / 2, area.width, bandHeight};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
  const SDL_Rect whole{area.x, area.y, area.width, area.height};
  SDL_RenderFillRect(renderer_, &whole);
  SDL_RenderFillRect(renderer_, &band);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  std::vector<SDL_Rect> dots;
  const int left = area.x + (area.width - static_cast<int>(Word.size()) * TextCellWidth * dot) / 2;
  const int top = band.y + (bandHeight - TextCellHeight * dot) / 2;
  for (std::size_t i = 0; i < Word.size(); ++i) {
    const auto& glyph = Font8x16[static_cast<uint8_t>(Word[i])];
    for (int row = 0; row < TextCellHeight; ++row) {
      for (int column = 0; column < TextCellWidth; ++column) {
        if (glyph[row] & (0x80 >> column)) {
          dots.push_back({left + (static_cast<int>(i) * TextCellWidth + column) * dot, top + row * dot, dot, dot});
        }
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
  SDL_RenderFillRects(renderer_, dots.data(), static_cast<int>(dots.size()));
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
