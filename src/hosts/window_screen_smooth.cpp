#include "hosts/window_screen_smooth.h"

#include <algorithm>
#include <cstring>

namespace {

// `b` over `a` by weight 256ths, each of the four bytes on its own, rounded:
// two bytes at a time in the 16-bit halves of a word.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  constexpr uint32_t Even = 0x00FF00FF, Half = 0x00800080;
  const uint32_t keep = 256 - weight;
  const uint32_t even = (((a & Even) * keep + (b & Even) * weight + Half) >> 8) & Even;
  const uint32_t odd = ((a >> 8 & Even) * keep + (b >> 8 & Even) * weight + Half) & ~Even;
  return even | odd;
}

}  // namespace

// Output pixel i is sampled at its middle, which lies at texel coordinate
// (i + 1/2) * enlarged / output - 1/2 of the enlarged picture: between the
// texels on either side, weighted by the distance, and at the edges the edge
// texel alone. Worked out in integers, as (2i + 1) * enlarged - output over
// 2 * output, so that no size rounds its way to the neighbouring texel.
std::vector<SmoothTap> SmoothTaps(int output, int screen, int factor) {
  std::vector<SmoothTap> taps(static_cast<std::size_t>(std::max(0, output)));
  const int64_t enlarged = int64_t{screen} * factor, twice = 2 * int64_t{output};
  for (int i = 0; i < output; ++i) {
    const int64_t at = (2 * int64_t{i} + 1) * enlarged - output;
    int64_t texel = at <= 0 ? 0 : at / twice;
    int64_t weight = at <= 0 ? 0 : (at % twice * 256 + output) / twice;
    if (weight == 256) {
      ++texel;
      weight = 0;
    }
    if (texel >= enlarged - 1) {
      texel = enlarged - 1;
      weight = 0;
    }
    SmoothTap& tap = taps[static_cast<std::size_t>(i)];
    tap.first = static_cast<int>(texel / factor);
    tap.second = static_cast<int>((texel + (weight > 0 ? 1 : 0)) / factor);
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint32_t>(weight);
  }
  return taps;
}

bool SmoothPicture::SetSizes(Extent screen, Extent picture) {
  if (screen == screen_ && picture == picture_) return false;
  screen_ = screen;
  picture_ = picture;
  const Extent factors = WholeFactorsBefore({0, 0, picture.width, picture.height}, screen);
  columns_ = SmoothTaps(picture.width, screen.width, factors.width);
  rows_ = SmoothTaps(picture.height, screen.height, factors.height);
  blended_.assign(static_cast<std::size_t>(screen.height) * picture.width, 0);
  return true;
}

void SmoothPicture::BlendRows(const uint8_t* indices, const std::array<uint32_t, 16>& colours,
                              const std::vector<uint8_t>& changed) {
  const auto width = static_cast<std::size_t>(picture_.width);
  for (int y = 0; y < screen_.height; ++y) {
    if (!changed[static_cast<std::size_t>(y)]) continue;
    const uint8_t* in = indices + static_cast<std::ptrdiff_t>(y) * screen_.width;
    uint32_t* out = &blended_[y * width];
    for (std::size_t x = 0; x < width; ++x) {
      const SmoothTap& tap = columns_[x];
      out[x] = Blend(colours[in[tap.first] & 15], colours[in[tap.second] & 15], tap.weight);
    }
  }
}

std::vector<std::pair<int, int>> SmoothPicture::RowsShowing(const std::vector<uint8_t>& changed) const {
  std::vector<std::pair<int, int>> runs;
  for (int row = 0; row < picture_.height; ++row) {
    const SmoothTap& tap = rows_[static_cast<std::size_t>(row)];
    if (!changed[static_cast<std::size_t>(tap.first)] && !changed[static_cast<std::size_t>(tap.second)]) continue;
    if (!runs.empty() && runs.back().second == row) {
      ++runs.back().second;
    } else {
      runs.emplace_back(row, row + 1);
    }
  }
  return runs;
}

void SmoothPicture::DrawRow(int row, uint32_t* out) const {
  const SmoothTap& tap = rows_[static_cast<std::size_t>(row)];
  const auto width = static_cast<std::size_t>(picture_.width);
  const uint32_t* first = &blended_[static_cast<std::size_t>(tap.first) * width];
  if (tap.weight == 0) {
    std::memcpy(out, first, 4 * width);
    return;
  }
  const uint32_t* second = &blended_[static_cast<std::size_t>(tap.second) * width];
  for (std::size_t x = 0; x < width; ++x) out[x] = Blend(first[x], second[x], tap.weight);
}
