// Pictures of what the player sees, as the PC composes them for its host and the session tools.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// What the player sees: 640 x 480 (graphics) or 640 x 400 (text), RGB, 3 bytes a pixel.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// What the player sees as palette indices: 640 x 480 (graphics) or 640 x 400 (text),
// one byte a pixel from 0 to 15, and the colour each index is shown in.
struct IndexedFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::array<uint32_t, 16> palette{};
};

// The picture of `width` x `height` palette indices in RGB.
Frame RgbOf(const uint8_t* indices, int width, int height, const std::array<uint32_t, 16>& palette);
