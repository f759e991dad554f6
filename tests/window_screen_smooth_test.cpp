// The taps of --fit drawn by the CPU, against OpenGL's linear sampling worked
// out in floating point, for every picture size up to three times the screen.
#include "hosts/window_screen_smooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Along one axis, output pixel i of `output` is sampled at texel coordinate
// (i + 1/2) * enlarged / output - 1/2 of the screen enlarged by `factor`, clamped
// to the edge texels: where it lies between two screen pixels, as a screen pixel
// and the share of the next one.
double SamplePosition(int i, int output, int screen, int factor) {
  const int enlarged = screen * factor;
  const double texel = std::clamp((i + 0.5) * enlarged / output - 0.5, 0.0, enlarged - 1.0);
  const int first = static_cast<int>(texel);
  const int second = std::min(first + 1, enlarged - 1);
  return first / factor == second / factor ? first / factor : first / factor + (texel - first);
}

TEST(SmoothTapsTest, AreOpenGlsLinearSamplesOfTheWholeFactorEnlargedScreen) {
  for (const int screen : {640, 480, 400}) {
    for (int output = 1; output <= 3 * screen; ++output) {
      const int factor = std::max(1, (output + screen - 1) / screen);
      const std::vector<SmoothTap> taps = SmoothTaps(output, screen, factor);
      ASSERT_EQ(taps.size(), static_cast<std::size_t>(output));
      for (int i = 0; i < output; ++i) {
        const SmoothTap& tap = taps[static_cast<std::size_t>(i)];
        const std::string where = std::to_string(i) + " of " + std::to_string(output) + " showing " +
                                  std::to_string(screen) + " by " + std::to_string(factor);
        ASSERT_LT(tap.weight, 256u) << where;
        ASSERT_EQ(tap.second, tap.weight > 0 ? tap.first + 1 : tap.first) << where;
        ASSERT_LT(tap.second, screen) << where;
        // The weight in 256ths, rounded.
        ASSERT_NEAR(tap.first + tap.weight / 256.0, SamplePosition(i, output, screen, factor), 0.5 / 256 + 1e-9)
            << where;
      }
    }
  }
}

}  // namespace
