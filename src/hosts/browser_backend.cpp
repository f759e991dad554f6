// The browser machine: the PC's screen on the page's canvas, the page's keyboard,
// mouse and clock. Pauses and waits sleep through Asyncify: the page is idle
// until an input event or the due time, never polling. While the page is hidden,
// or has lost the focus it had, the machine stands still.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>

#include "hosts/backends.h"
#include "platform/cp437.h"
#include "hosts/host_clock.h"
#include "platform/pc_keys.h"

// Sleeps ms milliseconds (for ever if negative); a change of focus or visibility
// wakes it early, and so does input if asked to.
EM_JS(void, zw_sleep, (double ms, int wakeOnInput), {
  return Asyncify.handleSleep(function(wakeUp) {
    var timer = 0;
    function wake() {
      if (Module.zwWake !== wake) return;
      Module.zwWake = null;
      clearTimeout(timer);
      wakeUp();
    }
    Module.zwWake = wake;
    if (ms >= 0) timer = setTimeout(wake, ms);
    Module.zwInputWakes = !!wakeOnInput;
  });
});

// Input has arrived, or the focus or visibility changed: the sleeper resumes once
// the event handler is done.
EM_JS(void, zw_wake, (int forInput), {
  var wake = Module.zwWake;
  if (wake && (!forInput || Module.zwInputWakes)) Promise.resolve().then(wake);
});

EM_JS(int, zw_has_focus, (), { return document.hasFocus(); });

// The page's title says when the machine stands still, as the window's does.
EM_JS(void, zw_show_stopped, (int stopped), {
  document.title = stopped ? "Zwirbel (angehalten)" : "Zwirbel";
});

// Puts rows [top, top + rows) of the RGBA picture on the canvas, resizing it (and
// refitting the page) when the mode changes.
EM_JS(void, zw_show, (const uint32_t* rgba, int width, int height, int top, int rows), {
  var canvas = Module.canvas;
  if (canvas.width != width || canvas.height != height) {
    canvas.width = width;
    canvas.height = height;
    if (Module.onCanvasResized) Module.onCanvasResized();
  }
  var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  canvas.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0, 0, top, width, rows);
});

namespace {

// The browser's key codes (KeyboardEvent.code) of the keys from USB HID usage 0x28 on.
constexpr std::array<std::string_view, 61> CodesFromEnter = {
    "Enter", "Escape", "Backspace", "Tab", "Space", "Minus", "Equal", "BracketLeft",
    "BracketRight", "Backslash", "IntlHash", "Semicolon", "Quote", "Backquote", "Comma",
    "Period", "Slash", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "F11", "F12", "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete",
    "End", "PageDown", "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock",
    "NumpadDivide", "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEnter", "Numpad1",
    "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
    "Numpad0", "NumpadDecimal", "IntlBackslash"};

int UsageOfCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return HidUsage::A + (code[3] - 'A');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return code[5] == '0' ? HidUsage::Digit0 : HidUsage::Digit1 + (code[5] - '1');
  }
  for (std::size_t i = 0; i < CodesFromEnter.size(); ++i) {
    if (CodesFromEnter[i] == code) return HidUsage::Enter + static_cast<int>(i);
  }
  return 0;
}

// One input event, kept until the program's next input check takes it.
struct Input {
  enum class Kind { Key, CtrlBreak, Move, Button } kind;
  int a = 0, b = 0;  // Key: scan code, character; Move: x, y; Button: the buttons held, down
};

constexpr const char* Canvas = "#canvas";

class BrowserBackend final : public Backend {
 public:
  BrowserBackend() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &KeyDown);
    emscripten_set_mousemove_callback(Canvas, this, true, &Mouse);
    emscripten_set_mousedown_callback(Canvas, this, true, &Mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Mouse);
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

  // Only the rows that changed since the last frame go to the canvas.
  void ShowFrame(const IndexedFrame& frame) override {
    const bool resized = frame.width != width_ || frame.height != height_;
    width_ = frame.width;
    height_ = frame.height;
    rgba_.resize(static_cast<std::size_t>(width_ * height_));
    // The canvas's bytes R, G, B, A of each colour, as one little-endian word.
    std::array<uint32_t, 16> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
      const uint32_t colour = frame.palette[i];
      words[i] = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16 | 0xFF000000u;
    }
    int top = height_, bottom = -1;
    const uint8_t* index = frame.indices.data();
    for (int y = 0; y < height_; ++y) {
      bool changed = resized;
      uint32_t* row = &rgba_[static_cast<std::size_t>(y * width_)];
      for (int x = 0; x < width_; ++x, ++index) {
        const uint32_t pixel = words[*index & 15];
        changed = changed || row[x] != pixel;
        row[x] = pixel;
      }
      if (changed) {
        top = std::min(top, y);
        bottom = y;
      }
    }
    if (bottom >= top) zw_show(rgba_.data(), width_, height_, top, bottom - top + 1);
  }

  void Sleep(uint32_t ms, std::chrono::steady_clock::time_point since) override {
    // The pause ends ms after it began, plus the time the machine stood still.
    double stoodStill = 0;
    for (;;) {
      stoodStill += StandStill();
      const double left = ms + stoodStill - MsSince(since);
      if (left <= 0) break;
      zw_sleep(left, false);
    }
    PollEvents();
  }

  void PollEvents() override {
    while (!inputs_.empty()) {
      const Input input = inputs_.front();
      inputs_.pop_front();
      Deliver(input);
      // The events behind a button going down wait for the program's next input
      // check, so that a quick click is never released before it read the mouse.
      if (input.kind == Input::Kind::Button && input.b) break;
    }
  }

  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override {
    const auto start = std::chrono::steady_clock::now();
    double stoodStill = StandStill();
    if (inputs_.empty()) {
      zw_sleep(timeoutMs ? std::max(0.0, static_cast<double>(*timeoutMs) - MsSince(start)) : -1, true);
      stoodStill += StandStill();
    }
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(MsSince(start) - stoodStill)));
  }

  LocalDateTime Clock(uint64_t) override { return HostLocalTime(); }

  // A page cannot move the browser's pointer.
  void WarpPointer(int, int) override {}

 private:
  static double MsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  }

  void Queue(Input input) {
    inputs_.push_back(input);
    zw_wake(true);
  }

  // Waits while the page is hidden or has lost the focus it had; the milliseconds it stood still.
  double StandStill() {
    const auto start = std::chrono::steady_clock::now();
    while (Stopped()) zw_sleep(-1, false);
    return MsSince(start);
  }

  bool Stopped() const { return hidden_ || (hadFocus_ && !focused_); }

  static EM_BOOL Focus(int type, const EmscriptenFocusEvent*, void* self) {
    auto& backend = *static_cast<BrowserBackend*>(self);
    backend.focused_ = type == EMSCRIPTEN_EVENT_FOCUS;
    backend.hadFocus_ = backend.hadFocus_ || backend.focused_;
    zw_show_stopped(backend.Stopped());
    zw_wake(false);
    return false;
  }

  static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    auto& backend = *static_cast<BrowserBackend*>(self);
    backend.hidden_ = event->hidden;
    zw_show_stopped(backend.Stopped());
    zw_wake(false);
    return false;
  }

  static void Deliver(const Input& input) {
    switch (input.kind) {
      case Input::Kind::Key:
        PC.PressKey(static_cast<uint8_t>(input.a), static_cast<uint8_t>(input.b));
        break;
      case Input::Kind::CtrlBreak: PC.PressCtrlBreak(); break;
      case Input::Kind::Move: PC.MovePointer(input.a, input.b); break;
      case Input::Kind::Button: PC.SetButtons(static_cast<uint16_t>(input.a)); break;
    }
  }

  // True: the key is the program's, and the browser does nothing more with it.
  static EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* event, void* self) {
    auto& backend = *static_cast<BrowserBackend*>(self);
    // Ctrl and Alt together may be AltGr typing a character; Alt or Meta alone are
    // for the browser and the desktop.
    const bool altGr = event->ctrlKey && event->altKey;
    if ((event->altKey && !altGr) || event->metaKey) return false;
    const bool ctrl = event->ctrlKey && !altGr;
    const int usage = UsageOfCode(event->code);
    if (ctrl && usage == HidUsage::Pause) {
      backend.Queue({Input::Kind::CtrlBreak});
      return true;
    }
    if (const auto key = NonTextKey(usage)) {
      backend.Queue({Input::Kind::Key, key->scanCode, key->character});
      return true;
    }
    if (IsKeypadDigit(usage)) return true;  // the 5: nothing
    const std::u32string text = DecodeUtf8(event->key);
    if (text.size() != 1) return false;  // a key that types nothing: Shift, a dead key
    const uint8_t scanCode = TextKeyScanCode(usage);
    if (ctrl) {
      // Control characters: the letter is the one the layout puts on the key.
      const char32_t letter = text[0] | 0x20;
      if (letter < U'a' || letter > U'z') return false;
      backend.Queue({Input::Kind::Key, scanCode, static_cast<int>(letter - U'a' + 1)});
      return true;
    }
    // Characters code page 437 lacks are taken, and lost.
    if (const auto character = UnicodeToCp437(text[0])) {
      backend.Queue({Input::Kind::Key, scanCode, *character});
    }
    return true;
  }

  // Moves and presses on the canvas; a release anywhere (the pointer may have left it).
  static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* event, void* self) {
    auto& backend = *static_cast<BrowserBackend*>(self);
    static constexpr std::array<int, 3> Bits = {1, 4, 2};  // the browser's left, middle, right
    if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
      if (event->button > 2 || !(backend.held_ & Bits[event->button])) return false;
      backend.held_ &= ~Bits[event->button];
      backend.Queue({Input::Kind::Button, backend.held_, false});
      return true;
    }
    if (backend.width_ == 0) return false;
    // The canvas's CSS size is the picture scaled; the pointer maps back through it.
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(Canvas, &cssWidth, &cssHeight);
    if (cssWidth <= 0 || cssHeight <= 0) return false;
    const int x = static_cast<int>(std::floor(event->targetX * backend.width_ / cssWidth));
    const int y = static_cast<int>(std::floor(event->targetY * backend.height_ / cssHeight));
    if (x < 0 || y < 0 || x >= backend.width_ || y >= backend.height_) return false;
    backend.Queue({Input::Kind::Move, x, y});
    if (type != EMSCRIPTEN_EVENT_MOUSEDOWN) return false;
    if (event->button > 2) return false;
    backend.held_ |= Bits[event->button];
    backend.Queue({Input::Kind::Button, backend.held_, true});
    return true;
  }

  std::deque<Input> inputs_;
  std::vector<uint32_t> rgba_;  // what the canvas shows
  int width_ = 0, height_ = 0;
  int held_ = 0;  // the buttons down, as the events queued so far leave them
  bool hidden_ = false, focused_ = false, hadFocus_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeBrowserBackend() { return std::make_unique<BrowserBackend>(); }
