// The window's input: SDL's events as the PC's keyboard and mouse (and gamepads),
// and the window's focus and minimizing, told to the PC as HostEvents.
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

  // The PC to tell, from its Attach on.
  void Attach(HostEvents& pc) { pc_ = &pc; }
  // Once the window is open: gamepads and typed text from then on.
  void Start();

  // Tells the PC one host event.
  void Handle(const SDL_Event& event);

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
  bool ReplayKey(SDL_Scancode key);  // a replay's own keys: pause and speed
  void TextInput(const char* text, const std::optional<TextKey>& keyBefore);
  void PointerAt(int windowX, int windowY);
  void Button(uint8_t button, bool down);

  WindowScreen& screen_;
  bool pause_;  // whether the PC hears of focus and minimizing, to stand still
  HostEvents* pc_ = nullptr;
  std::unique_ptr<Gamepads> gamepads_;
  // The scan code that the next text belongs to; none after a key that gives no text.
  std::optional<TextKey> lastKey_;
};
