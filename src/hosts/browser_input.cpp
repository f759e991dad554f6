// The page's keyboard and mouse: the browser's key codes by their USB HID usage
// as the PC's keys, the pointer on the scaled canvas as the mouse driver's.
#include "hosts/browser_input.h"

#include <emscripten.h>

#include <array>
#include <cmath>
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

// The input of the run in the page, for the page's own calls.
BrowserInput* PageInput = nullptr;

}  // namespace

// The page's tools end the run before they start a fresh one.
extern "C" EMSCRIPTEN_KEEPALIVE void zw_close_run() {
  if (PageInput) PageInput->Close();
}

BrowserInput::~BrowserInput() {
  if (PageInput == this) PageInput = nullptr;
}

BrowserInput::BrowserInput(const BrowserCanvas& canvas) : canvas_(canvas) {
  PageInput = this;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &KeyDown);
  emscripten_set_mousemove_callback(Canvas, this, true, &Mouse);
  emscripten_set_mousedown_callback(Canvas, this, true, &Mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Mouse);
}

void BrowserInput::Deliver() {
  while (!inputs_.empty()) {
    const Input input = inputs_.front();
    inputs_.pop_front();
    Deliver(input);
    // The events behind a button going down wait for the program's next input
    // check, so that a quick click is never released before it read the mouse.
    if (input.kind == Input::Kind::Button && input.b) break;
  }
}

void BrowserInput::Queue(Input input) {
  inputs_.push_back(input);
  WakeInPage(true);
}

void BrowserInput::Deliver(const Input& input) {
  switch (input.kind) {
    case Input::Kind::Key:
      PC.PressKey(static_cast<uint8_t>(input.a), static_cast<uint8_t>(input.b));
      break;
    case Input::Kind::CtrlBreak: PC.PressCtrlBreak(); break;
    case Input::Kind::Move: PC.MovePointer(input.a, input.b); break;
    case Input::Kind::Button: PC.SetButtons(static_cast<uint16_t>(input.a)); break;
    case Input::Kind::Close: PC.CloseWindow();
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
  if (const auto key = NonTextKey(usage)) {
    input.Queue({Input::Kind::Key, key->scanCode, key->character});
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
    input.Queue({Input::Kind::Key, scanCode, static_cast<int>(letter - U'a' + 1)});
    return true;
  }
  // Characters code page 437 lacks are taken, and lost.
  if (const auto character = UnicodeToCp437(text[0])) {
    input.Queue({Input::Kind::Key, scanCode, *character});
  }
  return true;
}

// Moves and presses on the canvas; a release anywhere (the pointer may have left it).
EM_BOOL BrowserInput::Mouse(int type, const EmscriptenMouseEvent* event, void* self) {
  auto& input = *static_cast<BrowserInput*>(self);
  static constexpr std::array<int, 3> Bits = {1, 4, 2};  // the browser's left, middle, right
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
    if (event->button > 2 || !(input.held_ & Bits[event->button])) return false;
    input.held_ &= ~Bits[event->button];
    input.Queue({Input::Kind::Button, input.held_, false});
    return true;
  }
  if (input.canvas_.Width() == 0) return false;
  // The canvas's CSS size is the picture scaled; the pointer maps back through it.
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(Canvas, &cssWidth, &cssHeight);
  if (cssWidth <= 0 || cssHeight <= 0) return false;
  const int x = static_cast<int>(std::floor(event->targetX * input.canvas_.Width() / cssWidth));
  const int y = static_cast<int>(std::floor(event->targetY * input.canvas_.Height() / cssHeight));
  if (x < 0 || y < 0 || x >= input.canvas_.Width() || y >= input.canvas_.Height()) return false;
  input.Queue({Input::Kind::Move, x, y});
  if (type != EMSCRIPTEN_EVENT_MOUSEDOWN) return false;
  if (event->button > 2) return false;
  input.held_ |= Bits[event->button];
  input.Queue({Input::Kind::Button, input.held_, true});
  return true;
}
