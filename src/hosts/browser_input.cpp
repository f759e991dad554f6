// The page's keyboard, mouse, touch screen and gamepads: the browser's key codes
// by their USB HID usage as the PC's keys, the pointer or a finger on the scaled
// canvas as the mouse driver's, the Gamepad API's standard layout as in the window;
// and the page's own keys and the device keyboard's text.
#include "hosts/browser_input.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/browser_sleep.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"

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

// A finger that moves no further than this (CSS pixels) taps; further, it drags.
constexpr long TapSlop = 10;


// The input of the run in the page, for the page's own calls.
BrowserInput* PageInput = nullptr;

// The standard layout's buttons and axes (https://w3c.github.io/gamepad/#remapping).
constexpr std::array<std::pair<int, PadButton>, 8> StandardButtons = {{
    {0, PadButton::A}, {1, PadButton::B}, {8, PadButton::Back}, {9, PadButton::Start},
    {12, PadButton::Up}, {13, PadButton::Down}, {14, PadButton::Left}, {15, PadButton::Right}}};
constexpr std::array<PadAxis, 4> StandardAxes = {PadAxis::LeftX, PadAxis::LeftY, PadAxis::RightX,
                                                 PadAxis::RightY};

}  // namespace

extern "C" {
// The page's tools end the run before they start a fresh one.
EMSCRIPTEN_KEEPALIVE void zw_close_run() {
  if (PageInput) PageInput->Close();
}

EMSCRIPTEN_KEEPALIVE void zw_press_code(const char* code) {
  if (PageInput) PageInput->PressCode(code);
}

EMSCRIPTEN_KEEPALIVE int zw_type_character(uint32_t character) {
  return PageInput && PageInput->TypeCharacter(static_cast<char32_t>(character));
}
}

// A line for the player in the page.
// The page brings up the device's keyboard (a focus given inside the touch's own event).
EM_JS(void, zw_bring_up_keyboard, (), {
  if (Module.bringUpKeyboard) Module.bringUpKeyboard();
});

EM_JS(void, zw_tell, (const char* text), {
  if (Module.tell) Module.tell(UTF8ToString(text));
});

BrowserInput::~BrowserInput() {
  if (PageInput == this) PageInput = nullptr;
}

BrowserInput::BrowserInput(const BrowserCanvas& canvas, HostEvents& pc)
    : canvas_(canvas), pc_(pc), gamepads_(pc) {
  PageInput = this;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &KeyDown);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &KeyUp);
  emscripten_set_mousemove_callback(Canvas, this, true, &Mouse);
  emscripten_set_mousedown_callback(Canvas, this, true, &Mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Mouse);
  emscripten_set_touchstart_callback(Canvas, this, true, &Touch);
  emscripten_set_touchmove_callback(Canvas, this, true, &Touch);
  emscripten_set_touchend_callback(Canvas, this, true, &Touch);
  emscripten_set_touchcancel_callback(Canvas, this, true, &Touch);
  emscripten_set_gamepadconnected_callback(this, true, &Gamepad);
  emscripten_set_gamepaddisconnected_callback(this, true, &Gamepad);
}

void BrowserInput::PressCode(const char* code) {
  if (const auto key = NonTextKey(UsageOfCode(code))) Queue({Input::Kind::Key, key->scanCode, key->character});
}

bool BrowserInput::TypeCharacter(char32_t character) {
  const auto cp437 = UnicodeToCp437(character);
  if (!cp437) return false;
  Queue({Input::Kind::Key, ScanCodeOfCharacter(*cp437), *cp437, true});
  return true;
}

void BrowserInput::Deliver() {
  while (!inputs_.empty() && pc_.TakesInput()) {
    const Input input = inputs_.front();
    // Text typed all at once waits for room rather than be lost.
    if (input.waitsForRoom && pc_.KeyboardFull()) break;
    inputs_.pop_front();
    Deliver(input);
  }
  if (GamepadsConnected() && pc_.TakesInput() && PollGamepads()) gamepads_.MovePointer();
}

void BrowserInput::Queue(Input input) {
  inputs_.push_back(input);
  WakeInPage(true);
}

void BrowserInput::Deliver(const Input& input) {
  switch (input.kind) {
    case Input::Kind::Key:
      pc_.KeyDown(static_cast<uint8_t>(input.a), static_cast<uint8_t>(input.b));
      pc_.KeyUp(static_cast<uint8_t>(input.a));
      break;
    case Input::Kind::KeyDown:
      pc_.KeyDown(static_cast<uint8_t>(input.a), static_cast<uint8_t>(input.b));
      break;
    case Input::Kind::KeyUp: pc_.KeyUp(static_cast<uint8_t>(input.a)); break;
    case Input::Kind::CtrlBreak: pc_.CtrlBreak(); break;
    case Input::Kind::Move: pc_.PointerAt(input.a, input.b); break;
    case Input::Kind::Button: pc_.Button(static_cast<MouseButton>(input.a), input.b); break;
    case Input::Kind::Close: pc_.Closed();
  }
}

// True: the key is the program's, and the browser does nothing more with it.
EM_BOOL BrowserInput::KeyDown(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& input = *static_cast<BrowserInput*>(self);
  // Ctrl and Alt together may be AltGr typing a character; Alt or Meta alone are
  // for the browser and the desktop.
  const bool altGr = event->ctrlKey && event->altKey;
  if ((event->altKey && !altGr) || event->metaKey) return false;
  const bool ctrl = event->ctrlKey && !altGr;
  const int usage = UsageOfCode(event->code);
  if (ctrl && usage == HidUsage::Pause) {
    input.Queue({Input::Kind::CtrlBreak});
    return true;
  }
  // The PC's keyboard repeats a held key itself; the browser's repeats are dropped.
  const auto down = [&](int scanCode, int character) {
    if (!event->repeat) input.Queue({Input::Kind::KeyDown, scanCode, character});
  };
  if (const auto key = NonTextKey(usage)) {
    down(key->scanCode, key->character);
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
    down(scanCode, static_cast<int>(letter - U'a' + 1));
    return true;
  }
  // Characters code page 437 lacks are taken, and lost.
  if (const auto character = UnicodeToCp437(text[0])) down(scanCode, *character);
  return true;
}

// The key goes up for the PC's keyboard; the browser and the page see it too.
EM_BOOL BrowserInput::KeyUp(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& input = *static_cast<BrowserInput*>(self);
  const int usage = UsageOfCode(event->code);
  const auto key = NonTextKey(usage);
  input.Queue({Input::Kind::KeyUp, key ? key->scanCode : TextKeyScanCode(usage)});
  return false;
}

// Moves and presses on the canvas; a release anywhere (the pointer may have left it).
EM_BOOL BrowserInput::Mouse(int type, const EmscriptenMouseEvent* event, void* self) {
  auto& input = *static_cast<BrowserInput*>(self);
  // The browser's left, middle, right.
  static constexpr std::array<MouseButton, 3> Buttons = {MouseButton::Left, MouseButton::Middle,
                                                         MouseButton::Right};
  const int bit = event->button <= 2 ? static_cast<int>(Buttons[event->button]) : 0;
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
    if (!(input.held_ & bit)) return false;
    input.held_ &= ~bit;
    input.Queue({Input::Kind::Button, bit, false});
    return true;
  }
  if (!input.PointAt(event->targetX, event->targetY)) return false;
  if (type != EMSCRIPTEN_EVENT_MOUSEDOWN || bit == 0) return false;
  input.held_ |= bit;
  input.Queue({Input::Kind::Button, bit, true});
  return true;
}

// One finger is the mouse: the pointer goes where it is, and a tap (a touch that
// has not moved) is a left click, released at the program's next input check. Other
// fingers are left alone; the browser makes no mouse events, scrolling or zooming of it.
EM_BOOL BrowserInput::Touch(int type, const EmscriptenTouchEvent* event, void* self) {
  auto& input = *static_cast<BrowserInput*>(self);
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (!touch.isChanged) continue;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (input.finger_) continue;
      input.finger_ = Finger{touch.identifier, touch.targetX, touch.targetY};
      input.PointAt(touch.targetX, touch.targetY);
      continue;
    }
    if (!input.finger_ || touch.identifier != input.finger_->id) continue;
    Finger& finger = *input.finger_;
    finger.dragged = finger.dragged || std::labs(touch.targetX - finger.x) > TapSlop ||
                     std::labs(touch.targetY - finger.y) > TapSlop;
    if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
      input.PointAt(touch.targetX, touch.targetY);
      continue;
    }
    if (type == EMSCRIPTEN_EVENT_TOUCHEND && !finger.dragged && input.PointAt(touch.targetX, touch.targetY)) {
      input.Tap();
    }
    input.finger_.reset();
  }
  return true;
}

// Only while the program blocks on the keyboard is a tap a stand-in for a key: in
// play it checks the keys without waiting, and a key there would steer.
void BrowserInput::Tap() {
  switch (pc_.WaitsFor()) {
    case KeyboardWait::Key: PressCode("Enter"); break;
    case KeyboardWait::Text: zw_bring_up_keyboard(); break;
    case KeyboardWait::None:
      Queue({Input::Kind::Button, static_cast<int>(MouseButton::Left), true});
      Queue({Input::Kind::Button, static_cast<int>(MouseButton::Left), false});
  }
}

bool BrowserInput::PointAt(long targetX, long targetY) {
  if (canvas_.Width() == 0) return false;
  // The canvas's CSS size is the picture scaled; the point maps back through it.
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(Canvas, &cssWidth, &cssHeight);
  if (cssWidth <= 0 || cssHeight <= 0) return false;
  const int x = static_cast<int>(std::floor(targetX * canvas_.Width() / cssWidth));
  const int y = static_cast<int>(std::floor(targetY * canvas_.Height() / cssHeight));
  if (x < 0 || y < 0 || x >= canvas_.Width() || y >= canvas_.Height()) return false;
  Queue({Input::Kind::Move, x, y});
  return true;
}

EM_BOOL BrowserInput::Gamepad(int type, const EmscriptenGamepadEvent* event, void* self) {
  auto& input = *static_cast<BrowserInput*>(self);
  if (type == EMSCRIPTEN_EVENT_GAMEPADCONNECTED) {
    input.gamepadsConnected_.insert(event->index);
    if (std::string_view(event->mapping) != "standard") {
      zw_tell(("Das Gamepad „" + std::string(event->id) +
               "“ meldet keine Standardbelegung: seine Tasten können anders liegen.").c_str());
    }
  } else {
    input.gamepadsConnected_.erase(event->index);
    input.pads_.erase(event->index);
  }
  WakeInPage(false);  // a pause or a wait now polls, or no longer does
  return false;
}

bool BrowserInput::PollGamepads() {
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return true;
  for (const long index : gamepadsConnected_) {
    EmscriptenGamepadEvent state{};
    if (emscripten_get_gamepad_status(static_cast<int>(index), &state) != EMSCRIPTEN_RESULT_SUCCESS) continue;
    PadState& played = pads_[index];
    for (std::size_t i = 0; i < StandardButtons.size(); ++i) {
      const auto [at, button] = StandardButtons[i];
      const bool down = at < state.numButtons && state.digitalButton[at];
      if (down == played.buttons[i]) continue;
      played.buttons[i] = down;
      gamepads_.Button(button, down);
      if (!pc_.TakesInput()) return false;
    }
    for (std::size_t i = 0; i < StandardAxes.size(); ++i) {
      const double value = static_cast<int>(i) < state.numAxes ? state.axis[i] : 0;
      const int scaled = static_cast<int>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
      if (scaled == played.axes[i]) continue;
      played.axes[i] = scaled;
      gamepads_.Axis(StandardAxes[i], scaled);
    }
  }
  return true;
}
