// Where the screen lies in the window and how the pointer maps between them,
// for whole factors, for filling the window at 4:3, and for degenerate sizes.
#include "hosts/screen_mapping.h"

#include <gtest/gtest.h>

#include <climits>

#include <ostream>

// Checks the geometry between a screen of the program and the host's window: where the picture
// lies, how far it is enlarged by whole factors, and which pixel and window point belong together.
// Tables of sizes feed PictureArea and WholeFactorsBefore directly, while the pointer tests build
// a ScreenMapping from window, output, screen and scaling and ask it in both directions.
// GoogleTest finds the PrintTo functions by argument-dependent lookup, so they stand outside the
// unnamed namespace and make failures readable.
void PrintTo(const Area& a, std::ostream* out) {
  *out << "{" << a.x << ", " << a.y << ", " << a.width << " x " << a.height << "}";
}
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const Extent& e, std::ostream* out) { *out << e.width << " x " << e.height; }

namespace {

constexpr Extent Graphics{640, 480};
// With 400 rows instead of 480, this screen has to be stretched to 1.2 times its height to appear
// at 4:3.
constexpr Extent Text{640, 400};

// The expected area is in output pixels, with the borders as its offset; an empty one means that
// no picture fits.
struct AreaCase {
  Extent output, screen;
  Scaling scaling;
  Area expected;
};

TEST(ScreenMappingTest, PlacesThePictureByWholeFactorsOrAt4To3) {
  // At 1000 x 700 the whole factor is 1, leaving borders of (1000 - 640) / 2 = 180 and (700 - 480)
  // / 2 = 110. Fit takes the full height instead: 700 * 4 / 3 gives 933 columns, and half of the
  // remaining 67 gives x = 33. One column by 2000 rows would have less than one row at 4:3, yet
  // Fit still keeps one.
  const AreaCase cases[] = {
      {{640, 480}, Graphics, Scaling::WholeFactor, {0, 0, 640, 480}},
      {{1000, 700}, Graphics, Scaling::WholeFactor, {180, 110, 640, 480}},
      {{1280, 980}, Graphics, Scaling::WholeFactor, {0, 10, 1280, 960}},
      {{1280, 1024}, Text, Scaling::WholeFactor, {0, 112, 1280, 800}},
      {{320, 300}, Graphics, Scaling::WholeFactor, {0, 30, 320, 240}},  // shrunk
      {{1000, 700}, Graphics, Scaling::Fit, {33, 0, 933, 700}},
      {{1280, 1024}, Graphics, Scaling::Fit, {0, 32, 1280, 960}},
      {{1280, 1024}, Text, Scaling::Fit, {0, 32, 1280, 960}},  // text mode at 4:3 too
      {{1920, 1080}, Graphics, Scaling::Fit, {240, 0, 1440, 1080}},
      {{640, 480}, Text, Scaling::Fit, {0, 0, 640, 480}},
      {{1, 2000}, Graphics, Scaling::WholeFactor, {}},  // no room for a single row
      {{1, 2000}, Graphics, Scaling::Fit, {0, 999, 1, 1}},
      {{2000, 1}, Graphics, Scaling::Fit, {999, 0, 1, 1}},
      {{0, 0}, Graphics, Scaling::Fit, {}},
      {{640, 480}, {0, 0}, Scaling::WholeFactor, {}},
  };
  for (const AreaCase& c : cases) {
    EXPECT_EQ(PictureArea(c.output, c.screen, c.scaling), c.expected)
        << c.output.width << " x " << c.output.height << " showing " << c.screen.width << " x "
        << c.screen.height << (c.scaling == Scaling::Fit ? " fitted" : " by whole factors");
  }
}

// --scale N: whole factors up to N, black around them; smaller where N does not fit.
TEST(ScreenMappingTest, WholeFactorsStopAtTheLargestGiven) {
  EXPECT_EQ(PictureArea({1920, 1080}, Graphics, Scaling::WholeFactor, 1), (Area{640, 300, 640, 480}));
  EXPECT_EQ(PictureArea({1920, 1080}, Graphics, Scaling::WholeFactor, 3), (Area{320, 60, 1280, 960}));
  EXPECT_EQ(PictureArea({1366, 768}, Text, Scaling::WholeFactor, 2), (Area{363, 184, 640, 400}));  // 800 rows do not fit
  EXPECT_EQ(PictureArea({320, 300}, Graphics, Scaling::WholeFactor, 2), (Area{0, 30, 320, 240}));
}

// The window opens at the largest whole factor that leaves the frame room on the
// desktop, or where that is 1, as large as 4:3 fits; --scale N at N exactly.
TEST(ScreenMappingTest, OpensAsLargeAsTheDesktopLeavesRoomFor) {
  const struct {
    Extent room;
    int scale;
    Extent expected;
  } cases[] = {
      {{1364, 743}, 0, {991, 743}},     // 1366 x 768 less openbox's frame
      {{1278, 695}, 0, {927, 695}},     // 1280 x 720
      {{1918, 1055}, 0, {1280, 960}},   // 1920 x 1080: twice
      {{2558, 1575}, 0, {1920, 1440}},  // 2560 x 1600: three times
      {{1400, 1200}, 0, {1280, 960}},   // twice, though 4:3 would fit 1400 x 1050
      {{700, 500}, 0, {667, 500}},
      {{600, 400}, 0, {640, 480}},      // never smaller than the screen
      {{}, 0, {640, 480}},
      {{1364, 743}, 1, {640, 480}},
      {{1364, 743}, 3, {1920, 1440}},   // as asked, even larger than the desktop
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpeningSize(c.room, Graphics, c.scale), c.expected)
        << c.room.width << " x " << c.room.height << ", scale " << c.scale;
  }
}

TEST(ScreenMappingTest, EnlargesByTheSmallestWholeFactorsThatReachThePicture) {
  // The factors are rounded up separately for each direction: 933 / 640 and 700 / 480 are both
  // about 1.46, so both become 2. For text at 1280 x 960 the height needs 960 / 400 = 2.4, hence
  // 3.
  EXPECT_EQ(WholeFactorsBefore({33, 0, 933, 700}, Graphics), (Extent{2, 2}));
  EXPECT_EQ(WholeFactorsBefore({0, 32, 1280, 960}, Graphics), (Extent{2, 2}));  // exact: no blend
  EXPECT_EQ(WholeFactorsBefore({0, 32, 1280, 960}, Text), (Extent{2, 3}));
  EXPECT_EQ(WholeFactorsBefore({0, 0, 640, 480}, Text), (Extent{1, 2}));
  // A picture smaller than the screen, or an empty one, still gets a factor of 1, not 0.
  EXPECT_EQ(WholeFactorsBefore({0, 0, 100, 75}, Graphics), (Extent{1, 1}));
  EXPECT_EQ(WholeFactorsBefore({}, Graphics), (Extent{1, 1}));
}

// The window is measured in the points in which the pointer is given, the output in pixels; on a
// high-density display the two differ.
struct MappingCase {
  Extent window, output, screen;
  Scaling scaling;
};

// Every screen pixel goes to a window point that comes back to it: the pointer
// the program puts somewhere stays there when the host reports it back.
TEST(ScreenMappingTest, EveryScreenPixelMapsToTheWindowAndBack) {
  // Each picture here covers at least one window point per screen pixel. In a smaller one several
  // pixels would share a point, and no mapping could bring them all back.
  const MappingCase cases[] = {
      {{640, 480}, {640, 480}, Graphics, Scaling::WholeFactor},
      {{1000, 700}, {1000, 700}, Graphics, Scaling::WholeFactor},
      {{1280, 980}, {1280, 980}, Graphics, Scaling::WholeFactor},
      {{640, 480}, {1280, 960}, Graphics, Scaling::WholeFactor},  // high-density output
      {{1000, 700}, {1000, 700}, Graphics, Scaling::Fit},
      {{1001, 757}, {1001, 757}, Graphics, Scaling::Fit},
      {{1280, 1024}, {1280, 1024}, Text, Scaling::Fit},
      {{1920, 1080}, {1920, 1080}, Text, Scaling::Fit},
      {{641, 481}, {1282, 962}, Graphics, Scaling::Fit},
  };
  for (const MappingCase& c : cases) {
    const ScreenMapping mapping(c.window, c.output, c.screen, c.scaling);
    // Mismatches are counted and reported once per case; a wrong mapping could otherwise print
    // 307200 failures for a graphics screen.
    long wrong = 0;
    for (int y = 0; y < c.screen.height; ++y) {
      for (int x = 0; x < c.screen.width; ++x) {
        const auto window = mapping.ToWindow(x, y);
        ASSERT_TRUE(window);
        wrong += mapping.ToScreen(window->x, window->y) != Point{x, y};
      }
    }
    EXPECT_EQ(wrong, 0) << "window " << c.window.width << " x " << c.window.height;
  }
}

TEST(ScreenMappingTest, WindowPointsMapToTheScreenPixelUnderThem) {
  struct PointCase {
    MappingCase mapping;
    Point window, screen;
  };
  // The picture starts at (180, 110), so window point (500, 350) is screen pixel (320, 240);
  // points on the border go to the nearest edge.
  const MappingCase boxed{{1000, 700}, {1000, 700}, Graphics, Scaling::WholeFactor};
  // The results agree with measuring from the middle of a window point: (34, 1) lies 1.5 points
  // into the picture, and 1.5 * 640 / 933 is just over 1, so it belongs to column 1, not 0.
  const MappingCase fitted{{1000, 700}, {1000, 700}, Graphics, Scaling::Fit};
  const MappingCase dense{{640, 480}, {1280, 960}, Graphics, Scaling::WholeFactor};
  // Each text row is 2.4 points high, so points 32 and 33 show row 0 and point 34, whose middle is
  // 2.5 points down, already shows row 1.
  const MappingCase text{{1280, 1024}, {1280, 1024}, Text, Scaling::Fit};
  const PointCase cases[] = {
      {boxed, {180, 110}, {0, 0}},     {boxed, {819, 589}, {639, 479}},
      {boxed, {500, 350}, {320, 240}}, {boxed, {0, 0}, {0, 0}},  // the border: kept on the screen
      {boxed, {999, 699}, {639, 479}}, {fitted, {33, 0}, {0, 0}},
      {fitted, {965, 699}, {639, 479}}, {fitted, {34, 1}, {1, 1}},
      {fitted, {32, 0}, {0, 0}},       {dense, {10, 20}, {10, 20}},
      {text, {0, 32}, {0, 0}},         {text, {0, 33}, {0, 0}},
      {text, {0, 34}, {0, 1}},         {text, {1279, 991}, {639, 399}},
  };
  for (const PointCase& c : cases) {
    const ScreenMapping mapping(c.mapping.window, c.mapping.output, c.mapping.screen,
                                c.mapping.scaling);
    EXPECT_EQ(mapping.ToScreen(c.window.x, c.window.y), c.screen)
        << "window point " << c.window.x << ", " << c.window.y;
  }
}

// A window squeezed to nothing in one direction, or not there at all: nothing
// is divided by zero, every answer stays on the screen and in the window.
TEST(ScreenMappingTest, DegenerateSizesMapNothingOrStayInRange) {
  // "maps" holds for both directions alike: either both give a value or neither does.
  struct DegenerateCase {
    MappingCase mapping;
    bool maps;
  };
  // By whole factors, 2000 x 1 still leaves a picture of one pixel, while 1 x 2000 leaves none:
  // shrinking by 640 to fit the width takes away all 480 or 400 rows.
  const DegenerateCase cases[] = {
      {{{1, 2000}, {1, 2000}, Graphics, Scaling::WholeFactor}, false},
      {{{1, 2000}, {1, 2000}, Graphics, Scaling::Fit}, true},
      {{{2000, 1}, {2000, 1}, Text, Scaling::WholeFactor}, true},
      {{{2000, 1}, {2000, 1}, Graphics, Scaling::WholeFactor}, true},
      {{{1, 2000}, {1, 2000}, Text, Scaling::WholeFactor}, false},
      {{{2000, 1}, {2000, 1}, Text, Scaling::Fit}, true},
      {{{1, 1}, {1, 1}, Graphics, Scaling::Fit}, true},
      {{{1, 2000}, {2, 4000}, Graphics, Scaling::Fit}, true},
      {{{0, 0}, {0, 0}, Graphics, Scaling::Fit}, false},
      {{{640, 480}, {0, 0}, Graphics, Scaling::WholeFactor}, false},
      {{{0, 0}, {640, 480}, Graphics, Scaling::WholeFactor}, false},
      {{{640, 480}, {640, 480}, {0, 0}, Scaling::Fit}, false},
  };
  // The extreme values would overflow an int as soon as an offset is subtracted or a size
  // multiplied in; the others lie on and just beyond edges.
  const int coordinates[] = {INT_MIN, -1, 0, 1, 319, 639, 640, 1999, INT_MAX};
  for (const DegenerateCase& c : cases) {
    const MappingCase& m = c.mapping;
    const ScreenMapping mapping(m.window, m.output, m.screen, m.scaling);
    SCOPED_TRACE(testing::Message() << "window " << m.window.width << " x " << m.window.height);
    for (const int a : coordinates) {
      for (const int b : coordinates) {
        const auto screen = mapping.ToScreen(a, b);
        const auto window = mapping.ToWindow(a, b);
        // Both answers are checked before either is dereferenced below; where nothing maps, there
        // is no point to test for range.
        ASSERT_EQ(screen.has_value(), c.maps);
        ASSERT_EQ(window.has_value(), c.maps);
        if (!c.maps) continue;
        EXPECT_TRUE(screen->x >= 0 && screen->x < m.screen.width && screen->y >= 0 &&
                    screen->y < m.screen.height);
        EXPECT_TRUE(window->x >= 0 && window->x < m.window.width && window->y >= 0 &&
                    window->y < m.window.height);
      }
    }
  }
}

}  // namespace
