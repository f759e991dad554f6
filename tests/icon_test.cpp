#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "hosts/icon.h"
#include "support/program_run.h"

namespace {

constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};
// The web page's icons besides: larger than the screen is high, too.
constexpr int WebIconSizes[] = {192, 512};

uint32_t At(const Frame& icon, int x, int y) {
  // Rows follow without padding, three bytes a pixel: in an icon 16 wide, (7, 8) starts at byte 3
  // * (8 * 16 + 7) = 405.
  const uint8_t* p = icon.rgb.data() + 3 * (static_cast<std::size_t>(y) * icon.width + x);
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

TEST(IconTest, TheSnakeInItsArenaAtEverySize) {
  std::vector<int> sizes(std::begin(IconSizes), std::end(IconSizes));
  sizes.insert(sizes.end(), std::begin(WebIconSizes), std::end(WebIconSizes));
  for (int size : sizes) {
    const Frame icon = DrawIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.rgb.size(), 3u * size * size);
    // The probes sit on a grid of 16 by 16 units and scale along: at 48 a unit is 3 pixels, and
    // the blue is read at (2, 24).
    const int unit = size / 16;
    EXPECT_EQ(At(icon, unit - 1, size / 2), 0x0000AAu) << size;              // the blue window
    EXPECT_EQ(At(icon, 8 * unit, 8 * unit), 0x000000u) << size;              // the arena
    EXPECT_EQ(At(icon, 6 * unit, 9 * unit), 0x55FFFFu) << size;              // the head
    // The body along the bottom: solid while small, in the game's interleave once wide.
    int cyan = 0, black = 0;
    for (int x = 4 * unit; x < 10 * unit; ++x)
      for (int y = 11 * unit; y < 13 * unit; ++y) {
        cyan += At(icon, x, y) == 0x00AAAAu;
        black += At(icon, x, y) == 0x000000u;
      }
    // The strip is 6 by 2 units, at 48 that is 108 pixels, 54 of each colour; a third colour makes
    // the sum fall short.
    EXPECT_EQ(cyan + black, 12 * unit * unit) << size;
    if (size >= 48) {
      EXPECT_EQ(cyan, black) << size;
    } else {
      EXPECT_EQ(black, 0) << size;
    }
  }
}

// A launcher's mask keeps at least the circle of four fifths of the size: the maskable
// icon is the window's blue outside the icon, which lies whole in that circle.
TEST(IconTest, TheMaskableIconLiesWholeInsideTheCircleAMaskKeeps) {
  for (int size : {48, 192, 512}) {
    const Frame icon = DrawMaskableIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    const int inner = size * 9 / 16 / 2 * 2, offset = (size - inner) / 2;
    const Frame drawn = DrawIcon(inner);
    int outside = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const bool inIcon = x >= offset && x < offset + inner && y >= offset && y < offset + inner;
        const uint32_t want = inIcon ? At(drawn, x - offset, y - offset) : 0x0000AAu;
        ASSERT_EQ(At(icon, x, y), want) << size << " at " << x << ", " << y;
        const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
        if (want != 0x0000AAu && dx * dx + dy * dy > 0.16 * size * size) ++outside;
      }
    }
    EXPECT_EQ(outside, 0) << size;
  }
}

TEST(IconTest, TheBuildWritesTheIconsOfTheHicolorTheme) {
  for (int size : IconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const Image written =
        ReadPng(std::string(ZWIRBEL_BUILD_DIR) + "/icons/hicolor/" + name + "/apps/zwirbel.png");
    // An unreadable picture ends the test here, leaving later sizes unchecked.
    ASSERT_TRUE(written.Valid()) << name;
    EXPECT_EQ(written.width, size);
    EXPECT_EQ(written.height, size);
    EXPECT_EQ(written.rgb, DrawIcon(size).rgb) << name;
  }
}

}  // namespace
