#include "platform/picture.h"

#include <cstring>

namespace {

// The six RGB bytes of two pixels for each pair of palette indices (the first
// pixel's in the low four bits), in eight-byte words: a frame is converted two
// pixels at a time.
std::array<uint64_t, 256> PixelPairs(const std::array<uint32_t, 16>& palette) {
  std::array<uint64_t, 256> pairs{};
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    std::array<uint8_t, 8> bytes{};
    for (std::size_t k = 0; k < 2; ++k) {
      const uint32_t colour = palette[(pair >> (4 * k)) & 15];
      bytes[3 * k] = static_cast<uint8_t>(colour >> 16);
      bytes[3 * k + 1] = static_cast<uint8_t>(colour >> 8);
      bytes[3 * k + 2] = static_cast<uint8_t>(colour);
    }
    std::memcpy(&pairs[pair], bytes.data(), bytes.size());
  }
  return pairs;
}

}  // namespace

Frame RgbOf(const uint8_t* indices, int width, int height, const std::array<uint32_t, 16>& palette) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const std::array<uint64_t, 256> pairs = PixelPairs(palette);
  Frame frame{width, height, std::vector<uint8_t>(3 * pixels)};
  uint8_t* out = frame.rgb.data();
  const auto pairAt = [&](std::size_t i) { return pairs[(indices[i] & 15) | (indices[i + 1] & 15) << 4]; };
  // Each word's last two bytes are overwritten by the next pair's; the last
  // pair's six bytes end the frame, or the last pixel's three (an odd count).
  std::size_t i = 0;
  for (; i + 2 < pixels; i += 2, out += 6) {
    const uint64_t word = pairAt(i);
    std::memcpy(out, &word, 8);
  }
  if (i + 2 == pixels) {
    const uint64_t last = pairAt(i);
    std::memcpy(out, &last, 6);
  } else if (i + 1 == pixels) {
    const uint64_t last = pairs[indices[i] & 15];
    std::memcpy(out, &last, 3);
  }
  return frame;
}
