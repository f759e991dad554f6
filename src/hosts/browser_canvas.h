// The page's canvas: the PC's screen shown as the canvas's own RGBA pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture.h"

// The element the picture is drawn on and pointed at.
inline constexpr const char* Canvas = "#canvas";

class BrowserCanvas {
 public:
  // Shows the frame: only the rectangle around what changed since the last frame goes to the canvas.
  void Show(const IndexedFrame& frame);
  // The screen's size (0 before the first frame).
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  std::vector<uint32_t> rgba_;  // what the canvas shows
  int width_ = 0, height_ = 0;
};
