// The window's input: SDL's events as the PC's keyboard and mouse (and gamepads),
// and whether the player is away (the window minimized or the focus gone).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "hosts/gamepad.h"
#include "hosts/window_screen.h"

class WindowInput {
 public:
  WindowInput(WindowScreen& screen, bool pauseWhenAway) : screen_(screen), pause_(pauseWhenAway) {}

  // Once the window is open: gamepads and typed text from then on.
  void Start();

  // Delivers one host event to the PC. False after a button went down: the
  // events behind it wait until the program's next input check, so that a
  // quick click is never released before the program has read the mouse.
  bool Handle(const SDL_Event& event);

  // The machine stands still while a replay is paused, and while the player is away:
  // the window minimized, or the keyboard focus gone that it had (a window that never
  // had it runs on).
  bool Stopped() const { return replayPaused_ || (pause_ && (minimized_ || (hadFocus_ && !focused_))); }

  // Gamepads, once started.
  Gamepads* Pads() const { return gamepads_.get(); }

 private:
  // What a key just pressed says of the text event that may follow it.
  struct TextKey {
    bool suppressed;   // the key gave its code itself: its text is dropped
    uint8_t scanCode;  // for the text it gives
  };

  void WindowEvent(uint8_t what);
  void KeyDown(const SDL_Keysym& key, bool hostRepeat);
  void KeyUp(const SDL_Keysym& key);
  bool ReplayKey(SDL_Scancode key);  // a replay's own keys: pause and speed
  void TextInput(const char* text, const std::optional<TextKey>& keyBefore);
  void PointerAt(int windowX, int windowY);
  void Button(uint8_t button, bool down);

  WindowScreen& screen_;
  bool pause_;
  std::unique_ptr<Gamepads> gamepads_;
  bool focused_ = false, hadFocus_ = false, minimized_ = false, replayPaused_ = false;
  // The scan code that the next text belongs to; none after a key that gives no text.
  std::optional<TextKey> lastKey_;
};
