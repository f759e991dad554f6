// The page's canvas: frames turned into the canvas's RGBA words and put on it.
#include "hosts/browser_canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

// Puts the rectangle [left, left + columns) x [top, top + rows) of the RGBA picture
// on the canvas, resizing it (and refitting the page) when the mode changes; the
// page shows it (onShown). The canvas is kept in memory, not on the graphics
// processor: putting a frame is then a copy that never waits for it (in WebKitGTK
// a canvas on a busy graphics processor, or its software stand-in on a busy
// machine, held the page up to 20 ms a frame and cost steps their pace).
EM_JS(void, zw_show, (const uint32_t* rgba, int width, int height, int left, int top, int columns, int rows), {
  var canvas = Module.canvas;
  if (canvas.width != width || canvas.height != height) {
    canvas.width = width;
    canvas.height = height;
    if (Module.onCanvasResized) Module.onCanvasResized();
  }
  var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  canvas.getContext("2d", { willReadFrequently: true }).putImageData(new ImageData(pixels, width, height), 0, 0, left, top, columns, rows);
  if (Module.onShown) Module.onShown(left, top, columns, rows);
});

void BrowserCanvas::Show(const IndexedFrame& frame) {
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
  // The rectangle around what changed.
  int left = resized ? 0 : width_, right = resized ? width_ - 1 : -1;
  int top = resized ? 0 : height_, bottom = resized ? height_ - 1 : -1;
  const uint8_t* index = frame.indices.data();
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = &rgba_[static_cast<std::size_t>(y * width_)];
    for (int x = 0; x < width_; ++x, ++index) {
      const uint32_t pixel = words[*index & 15];
      if (row[x] == pixel) continue;
      row[x] = pixel;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (bottom >= top) zw_show(rgba_.data(), width_, height_, left, top, right - left + 1, bottom - top + 1);
}
