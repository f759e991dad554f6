// The window machine: the PC's screen, keyboard, mouse and time over an SDL2 window.
//
// The window opens with the first frame shown (the text screen at start), so
// OpenDisplay, called when graphics start, only reports whether it could.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "hosts/backends.h"
#include "platform/cp437.h"
#include "hosts/desktop.h"
#include "hosts/gamepad.h"
#include "hosts/host_clock.h"
#include "hosts/icon.h"
#include "platform/pc_keys.h"
#include "hosts/screen_mapping.h"

namespace {

constexpr int WindowBaseWidth = 640;  // the graphics screen; text mode fits inside
constexpr int WindowBaseHeight = 480;
constexpr int WindowIconSize = 64;
// Sleep waits for events until this close to the deadline, then sleeps exactly.
constexpr int64_t SleepMarginNs = 2'000'000;
// The longest single wait for host input.
constexpr uint64_t MaxWaitMs = 1000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(int64_t deadlineNs) {
  timespec deadline{static_cast<time_t>(deadlineNs / 1'000'000'000),
                    static_cast<long>(deadlineNs % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

// SDL's scan codes are the keys' USB HID usages.
static_assert(SDL_SCANCODE_A == HidUsage::A && SDL_SCANCODE_KP_0 == HidUsage::Keypad0 &&
              SDL_SCANCODE_NONUSBACKSLASH == HidUsage::NonUsBackslash);

class WindowBackend final : public Backend {
  // What a key just pressed says of the text event that may follow it.
  struct TextKey {
    bool suppressed;   // the key gave its code itself: its text is dropped
    uint8_t scanCode;  // for the text it gives
  };

 public:
  explicit WindowBackend(const WindowOptions& options) : options_(options) {}

  ~WindowBackend() override {
    gamepads_.reset();
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (format_) SDL_FreeFormat(format_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    // SDL's video stays up until the process ends. SDL wakes its own event
    // wait by an event to the window over a second X connection; when the X
    // server takes that after the window has gone, SDL's closing of that
    // connection reads the error, and Xlib ends the program with exit code 1.
  }

  bool OpenDisplay(std::string& whyNot) override {
    if (!window_ && openError_.empty()) Open();
    whyNot = openError_;
    return window_ != nullptr;
  }

  void ShowFrame(const IndexedFrame& frame) override {
    if (!window_ && openError_.empty()) Open();
    if (!window_) return;
    // Converted and put on screen by the pause or wait that follows, inside its time.
    frame_.width = frame.width;
    frame_.height = frame.height;
    frame_.indices.assign(frame.indices.begin(), frame.indices.end());
    frame_.palette = frame.palette;
    uploaded_ = false;
    framePending_ = true;
  }

  void Sleep(uint32_t ms, std::chrono::steady_clock::time_point since) override {
    // steady_clock is CLOCK_MONOTONIC, the clock of MonotonicNs.
    int64_t deadline =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since.time_since_epoch()).count() +
        int64_t{ms} * 1'000'000;
    PresentPendingFrame();
    bool more = window_ != nullptr;
    while (more) {
      // What is left of the pause goes on once the machine may run again.
      deadline += StandStill();
      const int64_t waitMs = (deadline - MonotonicNs() - SleepMarginNs) / 1'000'000;
      if (waitMs <= 0) break;
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(StepWhilePointerMoves(waitMs)))) {
        more = Handle(event);
      }
      if (gamepads_) gamepads_->MovePointer();
    }
    SleepUntil(deadline);
    if (more) PollEvents();
  }

  void PollEvents() override {
    PresentPendingFrame();
    if (!window_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) && Handle(event)) {
    }
    if (gamepads_) gamepads_->MovePointer();
  }

  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override {
    PresentPendingFrame();
    StandStill();  // costs the machine no time
    const int64_t start = MonotonicNs();
    // Longer waits are made of several; the machine waits again.
    const int ms = static_cast<int>(std::min<uint64_t>(timeoutMs.value_or(MaxWaitMs), MaxWaitMs));
    if (!window_) {
      SleepUntil(start + int64_t{ms} * 1'000'000);  // no window, no input: only time passes
    } else {
      // Leaves the event in the queue for PollEvents.
      SDL_WaitEventTimeout(nullptr, static_cast<int>(StepWhilePointerMoves(ms)));
    }
    return std::max<uint64_t>(1, static_cast<uint64_t>((MonotonicNs() - start + 999'999) / 1'000'000));
  }

  LocalDateTime Clock(uint64_t) override { return HostLocalTime(); }

  void WarpPointer(int x, int y) override {
    if (!window_ || SDL_GetKeyboardFocus() != window_) return;  // never steal the pointer
    if (const auto to = Mapping().ToWindow(x, y)) SDL_WarpMouseInWindow(window_, to->x, to->y);
  }

 private:
  void Open() {
    // Only a real desktop will do: without one, SDL would pick its invisible offscreen
    // driver. Wayland only where a compositor is announced: its probe complains on
    // stderr otherwise. SDL_VIDEODRIVER in the environment still wins over this hint.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "x11,wayland" : "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      openError_ = "cannot open a window on " + DisplayName() + " (" + SDL_GetError() + ")";
      return;
    }
    SurviveVanishedWindows();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const int scale = options_.scale > 0 ? options_.scale : DesktopScale();
    window_ = SDL_CreateWindow("Zwirbel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               WindowBaseWidth * scale, WindowBaseHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_) renderer_ = CreateRenderer();
    if (!window_ || !renderer_) {
      openError_ = SDL_GetError();
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
      return;
    }
    gamepads_ = std::make_unique<Gamepads>();
    SetIcon();  // before the window shows, so that the desktop sees it from the start
    SDL_ShowWindow(window_);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    if (options_.fullscreen) SetFullscreen(true);
  }

  // OpenGL where a graphics card draws it; where the CPU would, SDL's software
  // renderer straight into the X server's shared memory, which costs less. Not
  // for --fit: its smooth shrinking is OpenGL's blend, which SDL's software
  // stretch does not give. An SDL_RENDER_DRIVER in the environment still wins.
  SDL_Renderer* CreateRenderer() {
    if (!options_.fit && !DesktopHasGpuOpenGl(window_)) {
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
  void SetIcon() {
    Frame icon = DrawIcon(WindowIconSize);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.rgb.data(), icon.width, icon.height, 24, 3 * icon.width, SDL_PIXELFORMAT_RGB24);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  static std::string DisplayName() {
    if (const char* x = std::getenv("DISPLAY"); x && *x) return std::string("the display ") + x;
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
      return std::string("the Wayland display ") + wayland;
    }
    return "any display: DISPLAY is not set";
  }

  static int DesktopScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / WindowBaseWidth, usable.h / WindowBaseHeight));
  }

  ScreenMapping Mapping() const {
    Extent window, output;
    SDL_GetWindowSize(window_, &window.width, &window.height);
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    return {window, output, {frame_.width, frame_.height},
            options_.fit ? Scaling::Fit : Scaling::WholeFactor};
  }

  // The frame into the texture, each screen pixel as a square of factor x
  // factor texture pixels: the colours' pixels in the texture's format from
  // a table, a row's copies by memcpy. False when there is no texture to show.
  bool Upload(int factor) {
    const int width = frame_.width * factor, height = frame_.height * factor;
    if (!texture_ || Extent{width, height} != textureSize_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, width, height);
      textureSize_ = {width, height};
      if (!texture_) return false;
    }
    std::array<uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const uint32_t rgb = frame_.palette[i];
      colours[i] = SDL_MapRGB(format_, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                              static_cast<Uint8>(rgb));
    }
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

  void PresentPendingFrame() {
    if (framePending_) Redraw();
  }

  // Sharp pixels at any size: the screen enlarged by whole factors with hard
  // edges, then smoothly shrunk to the picture area, so that only the output
  // pixels on an edge between two screen pixels blend them.
  SDL_Texture* Enlarged(const Area& area) {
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

  void Redraw() {
    framePending_ = false;
    if (frame_.indices.empty()) return;
    const Area area = Mapping().Picture();
    // By whole factors the texture has the picture's size, so that it is only
    // copied; --fit enlarges and shrinks it on the way, and so does a picture
    // shrunk below the screen's size.
    const int factor = options_.fit || area.width < frame_.width ? 1 : area.width / frame_.width;
    const Extent size{frame_.width * factor, frame_.height * factor};
    if ((!uploaded_ || textureSize_ != size) && !Upload(factor)) return;
    SDL_Texture* picture = options_.fit ? Enlarged(area) : texture_;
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
    }
    SDL_RenderPresent(renderer_);
  }

  // Delivers one host event to the PC. False after a button went down: the
  // events behind it wait until the program's next input check, so that a
  // quick click is never released before the program has read the mouse.
  bool Handle(const SDL_Event& event) {
    // A key's text comes as the event right after the key itself, if at all.
    const std::optional<TextKey> keyBefore = std::exchange(lastKey_, std::nullopt);
    switch (event.type) {
      case SDL_QUIT: PC.CloseWindow();
      case SDL_WINDOWEVENT: WindowEvent(event.window.event); break;
      case SDL_KEYDOWN: KeyDown(event.key.keysym); break;
      case SDL_TEXTINPUT: TextInput(event.text.text, keyBefore); break;
      case SDL_MOUSEMOTION: PointerAt(event.motion.x, event.motion.y); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        PointerAt(event.button.x, event.button.y);
        Button(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
        return event.type == SDL_MOUSEBUTTONUP;
      default:
        if (gamepads_) return gamepads_->Handle(event);
        break;
    }
    return true;
  }

  void WindowEvent(uint8_t what) {
    switch (what) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED: Redraw(); return;
      case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = hadFocus_ = true; break;
      case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
      case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
      default: return;
    }
    SDL_SetWindowTitle(window_, Stopped() ? "Zwirbel (angehalten)" : "Zwirbel");
  }

  // The machine stands still while the player is away: the window minimized,
  // or the keyboard focus gone that it had (a window that never had it runs on).
  bool Stopped() const { return options_.pause && (minimized_ || (hadFocus_ && !focused_)); }

  // While stopped, only the host's events are served (the click that brings
  // the focus back goes no further than that). The real time it took, in ns.
  int64_t StandStill() {
    if (!window_ || !Stopped()) return 0;
    const int64_t start = MonotonicNs();
    SDL_Event event;
    while (Stopped() && SDL_WaitEvent(&event)) Handle(event);
    if (gamepads_) gamepads_->Resume();
    return MonotonicNs() - start;
  }

  // A wait is cut into steps while a gamepad moves the pointer.
  int64_t StepWhilePointerMoves(int64_t ms) const {
    return gamepads_ && gamepads_->PointerMoving() ? std::min<int64_t>(ms, Gamepads::StepMs) : ms;
  }

  void KeyDown(const SDL_Keysym& key) {
    lastKey_ = TextKey{true, 0};  // keys handled here give no text
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    if (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
      SetFullscreen(!fullscreen_);
      return;
    }
    if (key.scancode == SDL_SCANCODE_PRINTSCREEN) {
      PC.PlayerScreenshot();  // the port's key: it does not reach the program
      return;
    }
    if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
      PC.PressCtrlBreak();
      return;
    }
    if (const auto pcKey = NonTextKey(key.scancode)) {
      PC.PressKey(pcKey->scanCode, pcKey->character);
      return;
    }
    if (IsKeypadDigit(key.scancode)) return;  // the 5: no text either
    const uint8_t scanCode = TextKeyScanCode(key.scancode);
    if (ctrl && !alt && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
      // Control characters never come as text; the letter is the one the layout puts there.
      if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        PC.PressKey(scanCode, static_cast<uint8_t>(key.sym - SDLK_a + 1));
      }
      return;
    }
    lastKey_ = TextKey{false, scanCode};
  }

  // Typed characters, with the scan code of the key that gave them. Text that comes
  // without a key of its own (a key SDL does not know, an input method) has none.
  void TextInput(const char* text, const std::optional<TextKey>& keyBefore) {
    if (keyBefore && keyBefore->suppressed) return;
    const uint8_t scanCode = keyBefore ? keyBefore->scanCode : 0;
    for (const char character : Utf8ToCp437(text)) {
      PC.PressKey(scanCode, static_cast<uint8_t>(character));
    }
  }

  // Full screen through the window manager where one can; without one, the
  // window itself covers its display. Either way the window comes back where
  // and as large as it was: SDL alone would keep the full screen's size without
  // a window manager, and picture and pointer would be off.
  void SetFullscreen(bool on) {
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

  void PointerAt(int windowX, int windowY) {
    if (frame_.indices.empty()) return;
    if (const auto at = Mapping().ToScreen(windowX, windowY)) PC.MovePointer(at->x, at->y);
  }

  void Button(uint8_t button, bool down) {
    uint16_t bit = 0;
    if (button == SDL_BUTTON_LEFT) bit = 1;
    if (button == SDL_BUTTON_RIGHT) bit = 2;
    if (button == SDL_BUTTON_MIDDLE) bit = 4;
    if (bit == 0) return;
    const uint16_t held = MouseDriverChip.Buttons();
    PC.SetButtons(static_cast<uint16_t>(down ? held | bit : held & ~bit));
  }

  WindowOptions options_;
  std::string openError_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGB888;  // 32 bits a pixel
  SDL_PixelFormat* format_ = nullptr;              // of textureFormat_
  IndexedFrame frame_;      // the picture shown, as the machine gave it
  bool uploaded_ = false;   // whether the texture holds it
  Extent textureSize_;      // the screen's size times the factor it is uploaded at
  std::unique_ptr<Gamepads> gamepads_;
  bool fullscreen_ = false;
  bool focused_ = false, hadFocus_ = false, minimized_ = false;
  SDL_Rect windowed_{};  // where the window was before the full screen
  SDL_Texture* enlarged_ = nullptr;  // the screen by whole factors, for --fit
  Extent enlargedSize_;
  bool framePending_ = false;
  // The scan code that the next text belongs to; none after a key that gives no text.
  std::optional<TextKey> lastKey_;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const WindowOptions& options) {
  return std::make_unique<WindowBackend>(options);
}
