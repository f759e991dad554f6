// The window's input: SDL's keyboard, mouse, window and gamepad events delivered
// to the PC as its keyboard and mouse see them.
#include "hosts/window_input.h"

#include <utility>

#include "hosts/desktop.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"

// SDL's scan codes are the keys' USB HID usages.
static_assert(SDL_SCANCODE_A == HidUsage::A && SDL_SCANCODE_KP_0 == HidUsage::Keypad0 &&
              SDL_SCANCODE_NONUSBACKSLASH == HidUsage::NonUsBackslash);

void WindowInput::Start() {
  gamepads_ = std::make_unique<Gamepads>(*pc_);
  SDL_StartTextInput();
}

void WindowInput::Handle(const SDL_Event& event) {
  // A key's text comes as the event right after the key itself, if at all.
  const std::optional<TextKey> keyBefore = std::exchange(lastKey_, std::nullopt);
  switch (event.type) {
    case SDL_QUIT: pc_->Closed(); break;
    case SDL_SYSWMEVENT:
      // Destroyed by another client: the program ends as if it had been closed.
      if (DestroysWindow(event, screen_.Window())) {
        screen_.Destroyed();
        pc_->Closed();
      }
      break;
    case SDL_WINDOWEVENT: WindowEvent(event.window.event); break;
    case SDL_KEYDOWN: KeyDown(event.key.keysym, event.key.repeat != 0); break;
    case SDL_KEYUP: {
      const auto pcKey = NonTextKey(event.key.keysym.scancode);
      pc_->KeyUp(pcKey ? pcKey->scanCode : TextKeyScanCode(event.key.keysym.scancode));
      break;
    }
    case SDL_TEXTINPUT: TextInput(event.text.text, keyBefore); break;
    case SDL_MOUSEMOTION: PointerAt(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      PointerAt(event.button.x, event.button.y);
      Button(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    default:
      if (gamepads_) gamepads_->Handle(event);
      break;
  }
}

void WindowInput::WindowEvent(uint8_t what) {
  if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED) {
    screen_.RedrawLater();
    return;
  }
  if (!pause_) return;
  switch (what) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: pc_->Focus(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: pc_->Focus(false); break;
    case SDL_WINDOWEVENT_MINIMIZED: pc_->Hidden(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: pc_->Hidden(false); break;
    default: break;
  }
}

void WindowInput::KeyDown(const SDL_Keysym& key, bool hostRepeat) {
  lastKey_ = TextKey{true, 0};  // keys handled here give no text
  if (hostRepeat) return;       // the PC's keyboard repeats a held key itself
  if (pc_->Replaying() && ReplayKey(key.scancode)) return;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
    screen_.SetFullscreen(!screen_.Fullscreen());
    return;
  }
  // PrintScreen, and F12 for desktops that keep PrintScreen for their own tool.
  if (key.scancode == SDL_SCANCODE_PRINTSCREEN || key.scancode == SDL_SCANCODE_F12) {
    pc_->ScreenshotRequested();  // the port's keys: they do not reach the program
    return;
  }
  if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
    pc_->CtrlBreak();
    return;
  }
  if (const auto pcKey = NonTextKey(key.scancode)) {
    pc_->KeyDown(pcKey->scanCode, pcKey->character);
    return;
  }
  if (IsKeypadDigit(key.scancode)) return;  // the 5: no text either
  const uint8_t scanCode = TextKeyScanCode(key.scancode);
  if (ctrl && !alt && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
    // Control characters never come as text; the letter is the one the layout puts there.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
      pc_->KeyDown(scanCode, static_cast<uint8_t>(key.sym - SDLK_a + 1));
    }
    return;
  }
  lastKey_ = TextKey{false, scanCode};
}

// The keys of a replay, which the program would not get anyway: Space pauses and goes
// on, 1, 2, 4 and 8 of the top row set the speed.
bool WindowInput::ReplayKey(SDL_Scancode key) {
  if (key == SDL_SCANCODE_SPACE) {
    pc_->PauseReplay(!pc_->ReplayPaused());
    return true;
  }
  for (const auto& [digit, speed] : {std::pair{SDL_SCANCODE_1, 1}, std::pair{SDL_SCANCODE_2, 2},
                                    std::pair{SDL_SCANCODE_4, 4}, std::pair{SDL_SCANCODE_8, 8}}) {
    if (key == digit) {
      pc_->PlayReplayAt(speed);
      return true;
    }
  }
  return false;
}

// Typed characters, with the scan code of the key that gave them, held as the key is.
// Text that comes without a key of its own (a key SDL does not know, an input method)
// has none, and each of its characters is pressed and released.
void WindowInput::TextInput(const char* text, const std::optional<TextKey>& keyBefore) {
  if (keyBefore && keyBefore->suppressed) return;
  const uint8_t scanCode = keyBefore ? keyBefore->scanCode : 0;
  for (const char character : Utf8ToCp437(text)) {
    pc_->KeyDown(scanCode, static_cast<uint8_t>(character));
    if (!keyBefore) pc_->KeyUp(0);
  }
}

void WindowInput::PointerAt(int windowX, int windowY) {
  if (!screen_.ShowsPicture()) return;
  if (const auto at = screen_.Mapping().ToScreen(windowX, windowY)) pc_->PointerAt(at->x, at->y);
}

void WindowInput::Button(uint8_t button, bool down) {
  switch (button) {
    case SDL_BUTTON_LEFT: return pc_->Button(MouseButton::Left, down);
    case SDL_BUTTON_RIGHT: return pc_->Button(MouseButton::Right, down);
    case SDL_BUTTON_MIDDLE: return pc_->Button(MouseButton::Middle, down);
    default: return;  // one the PC's mouse lacks
  }
}
