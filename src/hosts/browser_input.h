// The page's keyboard and mouse as the PC's: the browser's events are queued and
// delivered at the program's input checks.
#pragma once

#include <emscripten/html5.h>

#include <deque>

#include "hosts/browser_canvas.h"

class BrowserInput {
 public:
  // Listens to the page's keyboard and to the mouse on the canvas.
  explicit BrowserInput(const BrowserCanvas& canvas);
  ~BrowserInput();

  bool Pending() const { return !inputs_.empty(); }
  // Delivers the queued input to the PC, up to a button going down.
  void Deliver();
  // The page ends the run (to play a recording into a fresh one), as the window's
  // close button does: at the next input check, a recording's `close` line included.
  void Close() { Queue({Input::Kind::Close}); }

 private:
  // One input event, kept until the program's next input check takes it.
  struct Input {
    enum class Kind { Key, CtrlBreak, Move, Button, Close } kind;
    int a = 0, b = 0;  // Key: scan code, character; Move: x, y; Button: the buttons held, down
  };

  void Queue(Input input);
  static void Deliver(const Input& input);
  static EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* event, void* self);

  const BrowserCanvas& canvas_;
  std::deque<Input> inputs_;
  int held_ = 0;  // the buttons down, as the events queued so far leave them
};
