// The hosts of the emulated PC (platform/host.h), one file each; a build has the
// headless host and one with a display.
#pragma once

#include <memory>
#include <optional>

#include "platform/host.h"

std::unique_ptr<Host> MakeHeadlessHost(const LocalDateTime& start);

struct WindowOptions {
  // Each screen pixel as scale x scale pixels of the desktop; 0: the picture fills
  // the window at 4:3 with sharp pixels (whole factors, then smooth scaling).
  int scale = 0;
  bool Fills() const { return scale == 0; }
  bool fullscreen = false;
  bool pause = true;  // the machine stands still while the window is minimized or away
};
// A replay's clock runs from `replayClock` by machine time, so that it plays the same
// at every speed; without it the clock is the host's.
std::unique_ptr<Host> MakeWindowHost(const WindowOptions& options,
                                     std::optional<LocalDateTime> replayClock);

// The page's canvas, keyboard, mouse and clock (the WebAssembly build).
std::unique_ptr<Host> MakeBrowserHost(std::optional<LocalDateTime> replayClock);
