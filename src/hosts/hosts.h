// The hosts of the emulated PC (platform/host.h), one file each; a build has the
// headless host and one with a display.
#pragma once

#include <memory>

#include "platform/host.h"

std::unique_ptr<Host> MakeHeadlessHost(const LocalDateTime& start);

struct WindowOptions {
  int scale = 0;  // 0: the largest whole factor that fits the desktop
  bool fit = false;  // fill the window at 4:3 instead of whole factors
  bool fullscreen = false;
  bool pause = true;  // the machine stands still while the window is minimized or away
};
std::unique_ptr<Host> MakeWindowHost(const WindowOptions& options);

// The page's canvas, keyboard, mouse and clock (the WebAssembly build).
std::unique_ptr<Host> MakeBrowserHost();
