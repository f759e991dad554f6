#include "platform/graphics_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include "hosts/hosts.h"
#include "platform/bitmap_fonts.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/stroked_font.h"
#include "session/script.h"
#include "support/headless_fixture.h"

namespace {

namespace fs = std::filesystem;
using Point = std::pair<int, int>;

std::set<Point> Ink() {
  std::set<Point> ink;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      if (Graphics.PixelAt(x, y) != 0) ink.insert({x, y});
    }
  }
  return ink;
}

struct Box {
  int left = ScreenWidth, top = ScreenHeight, right = -1, bottom = -1;
};

Box InkBox() {
  Box box;
  for (const auto& [x, y] : Ink()) {
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  return box;
}

// The fill patterns as machine.md lists them, row 0 first.
const std::array<const char*, 12> FillPatternHex = {
    "00 00 00 00 00 00 00 00", "FF FF FF FF FF FF FF FF", "FF FF 00 00 FF FF 00 00",
    "01 02 04 08 10 20 40 80", "E0 C1 83 07 0E 1C 38 70", "F0 78 3C 1E 0F 87 C3 E1",
    "A5 D2 69 B4 5A 2D 96 4B", "FF 88 88 88 FF 88 88 88", "81 42 24 18 18 24 42 81",
    "CC 33 CC 33 CC 33 CC 33", "80 00 08 00 80 00 08 00", "88 00 22 00 88 00 22 00",
};

std::array<int, 8> FillPatternRows(int pattern) {
  std::array<int, 8> rows{};
  const char* hex = FillPatternHex[static_cast<std::size_t>(pattern)];
  for (int& row : rows) row = static_cast<int>(std::strtol(hex, const_cast<char**>(&hex), 16));
  return rows;
}

// The headless PC in graphics mode, the build's fonts in the driver directory.
class GraphicsDeviceTest : public HeadlessTest {
 protected:
  void SetUp() override { StartMachine(); }
};

// The 16 colours of the VGA's text and 16-colour modes, by their rule: bits 2, 1, 0
// add two thirds of red, green and blue, bit 3 a third of each, and colour 6 is
// brown, its green a third only.
TEST(VgaPaletteTest, IsTheVgasSixteenColours) {
  for (int index = 0; index < 16; ++index) {
    const auto level = [index](int bit) {
      return ((index >> bit) & 1) * 0xAA + ((index >> 3) & 1) * 0x55;
    };
    const int green = index == 6 ? 0x55 : level(1);
    EXPECT_EQ(VgaPalette[static_cast<std::size_t>(index)],
              static_cast<uint32_t>(level(2) << 16 | green << 8 | level(0)))
        << "colour " << index;
  }
}

// Thin lines: one pixel per step along the longer axis, within half a pixel of
// the ideal line, both end points included. Thick lines: the thin pixels and
// their neighbours across the line. Thickness 0 draws as 1.
TEST_F(GraphicsDeviceTest, LinePixelsThinAndThick) {
  struct Case {
    int x1, y1, x2, y2;
  };
  for (const Case& line : {Case{10, 20, 30, 27}, Case{55, 40, 50, 10}}) {
    SCOPED_TRACE(::testing::Message() << line.x1 << "," << line.y1 << " " << line.x2 << "," << line.y2);
    const bool nearerHorizontal = std::abs(line.x2 - line.x1) >= std::abs(line.y2 - line.y1);
    Graphics.ClearDevice();
    Graphics.SetColor(8);
    Graphics.Line(line.x1, line.y1, line.x2, line.y2);
    const std::set<Point> thin = Ink();
    const int length = std::max(std::abs(line.x2 - line.x1), std::abs(line.y2 - line.y1));
    EXPECT_EQ(thin.size(), static_cast<std::size_t>(length + 1));
    EXPECT_EQ(Graphics.PixelAt(line.x1, line.y1), 8);
    EXPECT_EQ(Graphics.PixelAt(line.x2, line.y2), 8);
    std::set<int> majors;
    for (const auto& [x, y] : thin) {
      const double t = nearerHorizontal ? double(x - line.x1) / (line.x2 - line.x1)
                                        : double(y - line.y1) / (line.y2 - line.y1);
      const double ideal = nearerHorizontal ? line.y1 + t * (line.y2 - line.y1)
                                            : line.x1 + t * (line.x2 - line.x1);
      EXPECT_LE(std::abs((nearerHorizontal ? y : x) - ideal), 0.5) << x << "," << y;
      majors.insert(nearerHorizontal ? x : y);
    }
    EXPECT_EQ(majors.size(), thin.size());  // one pixel per column (row)

    Graphics.ClearDevice();
    Graphics.SetLineStyle(0, 0, 0);
    Graphics.Line(line.x1, line.y1, line.x2, line.y2);
    EXPECT_EQ(Ink(), thin);

    Graphics.ClearDevice();
    Graphics.SetLineStyle(0, 0, 3);
    Graphics.Line(line.x1, line.y1, line.x2, line.y2);
    std::set<Point> expected;
    for (const auto& [x, y] : thin) {
      for (int offset = -1; offset <= 1; ++offset) {
        expected.insert(nearerHorizontal ? Point{x, y + offset} : Point{x + offset, y});
      }
    }
    EXPECT_EQ(Ink(), expected);
    Graphics.SetLineStyle(0, 0, 1);
  }
}

TEST_F(GraphicsDeviceTest, RectangleIsItsFourEdges) {
  Graphics.SetColor(7);
  Graphics.Rectangle(110, 105, 100, 100);
  std::set<Point> expected;
  for (int x = 100; x <= 110; ++x) expected.insert({{x, 100}, {x, 105}});
  for (int y = 100; y <= 105; ++y) expected.insert({{100, y}, {110, y}});
  EXPECT_EQ(Ink(), expected);
  EXPECT_EQ(Graphics.PixelAt(110, 105), 7);
}

// Thick: every pixel within one of the outline, the corners' outer pixels
// included, whichever corner comes first.
TEST_F(GraphicsDeviceTest, ThickRectangleHasSquareCorners) {
  Graphics.SetLineStyle(0, 0, 3);
  for (const auto& [x1, y1, x2, y2] : {std::array{100, 100, 110, 105}, std::array{110, 105, 100, 100},
                                       std::array{100, 105, 110, 100}}) {
    SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
    Graphics.ClearDevice();
    Graphics.Rectangle(x1, y1, x2, y2);
    std::set<Point> expected;
    for (int y = 99; y <= 106; ++y) {
      for (int x = 99; x <= 111; ++x) {
        if (x < 102 || x > 108 || y < 102 || y > 103) expected.insert({x, y});
      }
    }
    EXPECT_EQ(Ink(), expected);
  }
}

TEST_F(GraphicsDeviceTest, InterleaveBarIsAnchoredAtTheScreenOrigin) {
  Graphics.SetFillStyle(1, 5);
  Graphics.Bar(10, 5, 25, 15);  // background to see what the bar covers
  Graphics.SetFillStyle(9, 3);
  Graphics.Bar(21, 12, 13, 7);  // corners swapped, odd origin
  for (int y = 5; y <= 15; ++y) {
    for (int x = 10; x <= 25; ++x) {
      int expected = 5;
      if (x >= 13 && x <= 21 && y >= 7 && y <= 12) {
        const int row = y % 2 == 0 ? 0xCC : 0x33;
        expected = (row & (0x80 >> (x % 8))) != 0 ? 3 : 0;
      }
      EXPECT_EQ(Graphics.PixelAt(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(GraphicsDeviceTest, FillPatternsAsTheBgiDefinedThem) {
  for (int pattern = 0; pattern < 12; ++pattern) {
    Graphics.SetFillStyle(pattern, 14);
    Graphics.Bar(0, 0, 7, 7);
    std::string rows;
    for (int y = 0; y < 8; ++y) {
      int row = 0;
      for (int x = 0; x < 8; ++x) row |= Graphics.PixelAt(x, y) == 14 ? 0x80 >> x : 0;
      char hex[4];
      std::snprintf(hex, sizeof hex, y == 0 ? "%02X" : " %02X", row);
      rows += hex;
    }
    EXPECT_EQ(rows, FillPatternHex[static_cast<std::size_t>(pattern)]) << "pattern " << pattern;
  }
}

// Every pattern row, whatever column a bar starts at and however wide it is,
// repeats from the screen's left edge; bars cut by the screen's edges too.
TEST_F(GraphicsDeviceTest, EveryFillPatternFromEveryColumnAndWidth) {
  struct Span {
    int left, right;
  };
  const Span spans[] = {{0, 0},   {3, 3},    {5, 12},   {7, 8},     {8, 15},    {1, 26},
                        {9, 40},  {-6, 20},  {620, 700}, {-3, 645}, {14, 6}};
  for (int pattern = 0; pattern <= 11; ++pattern) {
    for (const Span& span : spans) {
      SCOPED_TRACE(::testing::Message() << "pattern " << pattern << ", " << span.left << ".." << span.right);
      Graphics.SetFillStyle(1, 6);
      Graphics.Bar(0, 0, 639, 20);  // something for the bar to cover, and to leave
      Graphics.SetFillStyle(pattern, 13);
      Graphics.Bar(span.left, 5, span.right, 15);
      const auto rows = FillPatternRows(pattern);
      const int left = std::min(span.left, span.right), right = std::max(span.left, span.right);
      for (int y = 0; y <= 20; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
          int expected = 6;
          if (x >= left && x <= right && y >= 5 && y <= 15) {
            expected = (rows[static_cast<std::size_t>(y % 8)] & (0x80 >> (x % 8))) != 0 ? 13 : 0;
          }
          ASSERT_EQ(Graphics.PixelAt(x, y), expected) << x << "," << y;
        }
      }
    }
  }
}

// A line partly off the screen draws exactly the on-screen part of the same
// line drawn whole: in each direction, solid or dashed, thin or thick.
TEST_F(GraphicsDeviceTest, ALineCutByTheScreenIsThePartOfTheWholeLine) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case lines[] = {{-30, 40, 50, 40},  {600, 7, 700, 7},    {50, -20, 50, 30},
                        {9, 470, 9, 500},   {-20, -10, 40, 30},  {630, 460, 660, 490},
                        {40, 30, -20, -10}, {-5, 479, 700, 479}, {0, -300, 0, 900},
                        {20, 10, 20, 10},   {-4, 200, 3, 240}};
  struct Style {
    int style;
    unsigned pattern;
    int thickness;
  };
  const Style styles[] = {{0, 0, 1}, {3, 0, 1}, {4, 0x1234, 1}, {0, 0, 3}, {1, 0, 3}};
  // Drawn 100 pixels inside each edge, where the whole line fits.
  constexpr int shift = 100;
  for (const Style& style : styles) {
    for (const Case& line : lines) {
      SCOPED_TRACE(::testing::Message() << "style " << style.style << " thickness " << style.thickness
                                        << ": " << line.x1 << "," << line.y1 << " " << line.x2 << "," << line.y2);
      Graphics.SetLineStyle(style.style, style.pattern, style.thickness);
      std::set<Point> expected;
      for (const int shiftX : {-1, 1}) {
        for (const int shiftY : {-1, 1}) {
          // The line moved by (dx, dy) so that the part near one corner lies inside.
          const int dx = shiftX * shift, dy = shiftY * shift;
          Graphics.ClearDevice();
          Graphics.Line(line.x1 + dx, line.y1 + dy, line.x2 + dx, line.y2 + dy);
          for (const auto& [x, y] : Ink()) {
            if (x - dx >= 0 && x - dx < ScreenWidth && y - dy >= 0 && y - dy < ScreenHeight) {
              expected.insert({x - dx, y - dy});
            }
          }
        }
      }
      Graphics.ClearDevice();
      Graphics.Line(line.x1, line.y1, line.x2, line.y2);
      EXPECT_EQ(Ink(), expected);
    }
  }
}

// Every pixel of the frame, the last ones included, in its palette colour; index
// 0 in the background colour. Neighbours take every pair of colours somewhere.
TEST_F(GraphicsDeviceTest, TheFrameShowsEveryPixelInItsColour) {
  const auto colourAt = [](int x, int y) { return (x + x / 16 + y * 7) & 15; };
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) Graphics.PutPixel(x, y, colourAt(x, y));
  }
  Graphics.SetBkColor(4);
  const Frame frame = PC.Compose();
  ASSERT_EQ(frame.width, ScreenWidth);
  ASSERT_EQ(frame.height, ScreenHeight);
  ASSERT_EQ(frame.rgb.size(), static_cast<std::size_t>(3 * ScreenWidth * ScreenHeight));
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const int index = colourAt(x, y);
      ASSERT_EQ(ShownColour(frame, x, y), VgaColour(index == 0 ? 4 : index)) << x << "," << y;
    }
  }
}

// Rows and columns of each short length (drawn by stores of different widths)
// and some long ones, either way round, inside the screen and along each of
// its edges: exactly their pixels.
TEST_F(GraphicsDeviceTest, RowsAndColumnsCoverExactlyTheirPixels) {
  Graphics.SetColor(9);
  for (const int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 480, 640}) {
    for (const bool row : {true, false}) {
      const int across = row ? ScreenWidth : ScreenHeight, down = row ? ScreenHeight : ScreenWidth;
      if (length > across) continue;
      // Where the line starts along it and across it: at the screen's start, at its end, between.
      for (const auto& [along, at] :
           {std::pair{0, 0}, std::pair{across - length, down - 1}, std::pair{(across - length + 1) / 2, down / 2 - 3}}) {
        for (const bool reversed : {false, true}) {
          SCOPED_TRACE(::testing::Message() << (row ? "row" : "column") << " of " << length << " from " << along
                                            << " at " << at << (reversed ? ", reversed" : ""));
          std::array<uint8_t, ScreenWidth * ScreenHeight> expected{};
          for (int k = along; k < along + length; ++k) {
            expected[static_cast<std::size_t>(row ? at * ScreenWidth + k : k * ScreenWidth + at)] = 9;
          }
          const int first = reversed ? along + length - 1 : along, last = reversed ? along : along + length - 1;
          Graphics.ClearDevice();
          if (row) {
            Graphics.Line(first, at, last, at);
          } else {
            Graphics.Line(at, first, at, last);
          }
          EXPECT_TRUE(Graphics.Pixels() == expected);
        }
      }
    }
  }
}

// The program draws on x = 640 and y = 480; nothing may wrap to the other side.
TEST_F(GraphicsDeviceTest, DrawingIsClippedToTheScreen) {
  Graphics.Line(0, 480, 640, 480);
  Graphics.Line(640, 0, 640, 480);
  Graphics.PutPixel(640, 0, 15);
  Graphics.PutPixel(-1, 5, 15);
  EXPECT_TRUE(Ink().empty());

  Graphics.SetLineStyle(0, 0, 3);
  Graphics.Line(0, 480, 640, 480);  // its upper row is the screen's last
  Graphics.Bar(600, 470, 700, 500);
  Graphics.Rectangle(-5, -5, 700, 600);
  for (int x = 0; x < ScreenWidth; ++x) EXPECT_EQ(Graphics.PixelAt(x, 479), 15) << x;
  for (int x = 0; x < ScreenWidth; ++x) EXPECT_EQ(Graphics.PixelAt(x, 0), 0) << x;
  for (int y = 0; y < 479; ++y) EXPECT_EQ(Graphics.PixelAt(0, y), 0) << y;
  EXPECT_EQ(Graphics.PixelAt(639, 470), 15);
  EXPECT_EQ(Graphics.PixelAt(640, 470), 0);
}

TEST_F(GraphicsDeviceTest, DefaultsAfterInitGraphOnAClearedScreen) {
  Graphics.SetColor(4);
  Graphics.SetTextJustify(1, 1);
  Graphics.Bar(0, 0, 10, 10);
  Graphics.InitGraph(9, 2, ZWIRBEL_DATA_DIR);
  EXPECT_TRUE(Graphics.InGraphicsMode());
  EXPECT_TRUE(Ink().empty());
  const DeviceSettings& settings = Graphics.Settings();
  EXPECT_EQ(settings.colour, 15);
  EXPECT_EQ(settings.backColour, 0);
  EXPECT_EQ(settings.fillPattern, 1);
  EXPECT_EQ(settings.fillColour, 15);
  EXPECT_EQ(settings.lineStyle, 0);
  EXPECT_EQ(settings.thickness, 1);
  EXPECT_EQ(settings.font, BitmapFont);
  EXPECT_EQ(settings.charSize, 1);
  EXPECT_EQ(settings.justifyH, 0);
  EXPECT_EQ(settings.justifyV, 2);
  EXPECT_EQ(settings.currentX, 0);
  EXPECT_EQ(settings.currentY, 0);

  Graphics.CloseGraph();
  EXPECT_FALSE(Graphics.InGraphicsMode());
}

TEST_F(GraphicsDeviceTest, ClearDeviceKeepsTheSettings) {
  Graphics.SetColor(8);
  Graphics.SetBkColor(10);
  Graphics.SetFillStyle(9, 3);
  Graphics.SetLineStyle(0, 0, 3);
  Graphics.SetTextStyle(0, 0, 2);
  Graphics.SetTextJustify(1, 2);
  Graphics.Bar(0, 0, 100, 100);
  const DeviceSettings before = Graphics.Settings();
  Graphics.ClearDevice();
  EXPECT_EQ(Graphics.Settings(), before);
  EXPECT_TRUE(Ink().empty());
}

TEST_F(GraphicsDeviceTest, OutOfRangeSettingsAreIgnored) {
  Graphics.SetBkColor(1);
  Graphics.SetFillStyle(9, 3);
  Graphics.SetLineStyle(0, 0, 3);
  Graphics.SetTextJustify(1, 2);
  Graphics.SetUserCharSize(15, 1, 10, 1);
  const DeviceSettings kept = Graphics.Settings();
  const std::vector<std::pair<const char*, std::function<void()>>> ignored = {
      {"fill pattern 12", [] { Graphics.SetFillStyle(12, 4); }},
      {"line style 5", [] { Graphics.SetLineStyle(5, 0, 1); }},
      {"thickness 4", [] { Graphics.SetLineStyle(0, 0, 4); }},
      {"justify h 3", [] { Graphics.SetTextJustify(3, 0); }},
      {"justify v 3", [] { Graphics.SetTextJustify(0, 3); }},
      {"background 16", [] { Graphics.SetBkColor(16); }},
      {"mx 640", [] { Graphics.SetUserCharSize(640, 1, 1, 1); }},
      {"dx 640", [] { Graphics.SetUserCharSize(1, 640, 1, 1); }},
      {"my 480", [] { Graphics.SetUserCharSize(1, 1, 480, 1); }},
      {"dy 480", [] { Graphics.SetUserCharSize(1, 1, 1, 480); }},
      {"dx 0", [] { Graphics.SetUserCharSize(1, 0, 1, 1); }},
      {"dy 0", [] { Graphics.SetUserCharSize(1, 1, 1, 0); }},
  };
  for (const auto& [name, call] : ignored) {
    call();
    EXPECT_EQ(Graphics.Settings(), kept) << name;
  }

  // The largest accepted values do take effect.
  Graphics.SetUserCharSize(639, 639, 479, 479);
  EXPECT_EQ(Graphics.Settings().userMx, 639);
  EXPECT_EQ(Graphics.Settings().userDy, 479);
  Graphics.SetBkColor(15);
  Graphics.SetFillStyle(11, 2);
  Graphics.SetLineStyle(4, 0xF0F0, 3);
  Graphics.SetTextJustify(2, 0);
  EXPECT_EQ(Graphics.Settings().backColour, 15);
  EXPECT_EQ(Graphics.Settings().fillPattern, 11);
  EXPECT_EQ(Graphics.Settings().lineStyle, 4);
  EXPECT_EQ(Graphics.Settings().justifyH, 2);
  EXPECT_EQ(Graphics.Settings().justifyV, 0);
}

TEST_F(GraphicsDeviceTest, SetBkColorRedrawsNothing) {
  Graphics.SetFillStyle(9, 3);
  Graphics.Bar(0, 0, 20, 20);
  const auto before = Graphics.Pixels();
  Graphics.SetBkColor(10);
  EXPECT_EQ(Graphics.Settings().backColour, 10);
  EXPECT_EQ(Graphics.Pixels(), before);
}

// Triplex from the build's data directory, placed by each justification:
// vertically by the font's height above the baseline, which holds the
// capitals and the room above them.
TEST_F(GraphicsDeviceTest, StrokedTextLandsWhereJustified) {
  const int height = LoadStrokedFont(std::string(ZWIRBEL_DATA_DIR) + "/TRIP.CHR")->capitalHeight;
  Graphics.SetTextStyle(TriplexFont, 0, 4);
  ASSERT_EQ(Graphics.Settings().font, TriplexFont);
  ASSERT_EQ(Graphics.Settings().charSize, 4);
  struct Case {
    int justifyH, justifyV;
  };
  for (const Case& c : {Case{1, 2}, Case{0, 0}, Case{2, 1}}) {
    SCOPED_TRACE(::testing::Message() << "justify " << c.justifyH << ", " << c.justifyV);
    Graphics.ClearDevice();
    Graphics.SetTextJustify(c.justifyH, c.justifyV);
    Graphics.OutTextXY(320, 200, "HIH");
    const Box box = InkBox();
    const int width = Graphics.TextWidth("HIH");
    ASSERT_GT(width, 30);
    ASSERT_LT(box.right - box.left, width);
    const int textLeft = c.justifyH == 0 ? 320 : c.justifyH == 1 ? 320 - width / 2 : 320 - width;
    EXPECT_GE(box.left, textLeft);
    EXPECT_LE(box.right, textLeft + width);
    if (c.justifyH == 1) {
      EXPECT_NEAR((box.left + box.right) / 2.0, 320, 3);
    }
    const int baseline = c.justifyV == 2 ? 200 + height : c.justifyV == 1 ? 200 + height / 2 : 200;
    EXPECT_NEAR(box.bottom, baseline, 1);
    if (c.justifyV == 2) {
      EXPECT_GT(box.top, 200);
    }
  }
}

TEST_F(GraphicsDeviceTest, StrokedTextScalesWithSizeAndUserFactors) {
  Graphics.SetTextStyle(TriplexFont, 0, 4);
  const int unscaled = Graphics.TextWidth("Zwirbel");  // size 4: one font unit, one pixel
  struct Case {
    int size;
    double factor;
  };
  for (const Case& c : {Case{1, 3.0 / 5}, Case{3, 3.0 / 4}, Case{8, 5.0 / 2}, Case{10, 4.0}}) {
    Graphics.SetTextStyle(TriplexFont, 0, c.size);
    EXPECT_NEAR(Graphics.TextWidth("Zwirbel"), unscaled * c.factor, 1) << "size " << c.size;
  }
  Graphics.SetUserCharSize(15, 1, 10, 1);
  EXPECT_EQ(Graphics.TextWidth("Zwirbel"), 15 * unscaled);
  Graphics.ClearDevice();
  Graphics.SetUserCharSize(1, 1, 10, 1);
  Graphics.OutTextXY(0, 0, "H");
  const int tallHeight = InkBox().bottom - InkBox().top;
  Graphics.SetTextStyle(TriplexFont, 0, 4);  // ends the user factors
  EXPECT_FALSE(Graphics.Settings().userCharSize);
  Graphics.ClearDevice();
  Graphics.OutTextXY(0, 0, "H");
  EXPECT_NEAR(tallHeight, 10 * (InkBox().bottom - InkBox().top), 10);
}

struct TextStyle {
  int font, size, justifyH, justifyV, thickness;
};

void DrawText(const TextStyle& style, int x, int y, const std::string& text) {
  Graphics.SetTextStyle(style.font, 0, style.size);
  Graphics.SetTextJustify(style.justifyH, style.justifyV);
  Graphics.SetLineStyle(0, 0, style.thickness);
  Graphics.OutTextXY(x, y, text);
}

::testing::Message Trace(const TextStyle& style) {
  return ::testing::Message() << "font " << style.font << " size " << style.size << " justify " << style.justifyH
                              << ", " << style.justifyV << " thickness " << style.thickness;
}

// A stroked text's pixels are its lines', thin or thick, wherever it stands and
// whatever was drawn before: drawn on a fresh device, drawn again after the
// same text in other fonts, sizes, justifications and thicknesses (thin, then
// thick in the same place), and pushed partly off the screen (cut at the
// edge), it covers the same pixels.
TEST_F(GraphicsDeviceTest, StrokedTextCoversTheSamePixelsWhereverAndWhenever) {
  const std::string text = "Einzelne Mission spielen";
  const TextStyle styles[] = {{TriplexFont, 3, 1, 2, 1}, {TriplexFont, 3, 1, 2, 3}, {GothicFont, 3, 1, 2, 1},
                          {TriplexFont, 4, 1, 2, 1}, {TriplexFont, 3, 0, 2, 1}, {TriplexFont, 3, 1, 0, 1},
                          {GothicFont, 4, 1, 2, 3},  {TriplexFont, 1, 1, 2, 3}, {TriplexFont, 4, 0, 2, 3},
                          {TriplexFont, 3, 1, 2, 0}};
  std::vector<std::array<uint8_t, ScreenWidth * ScreenHeight>> fresh;
  for (const TextStyle& style : styles) {
    StartMachine();
    DrawText(style, 320, 240, text);
    fresh.push_back(Graphics.Pixels());
    ASSERT_GT(Ink().size(), 100u) << Trace(style);
  }
  // One after the other on one device, twice over.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(styles); ++i) {
      Graphics.ClearDevice();
      DrawText(styles[i], 320, 240, text);
      EXPECT_TRUE(Graphics.Pixels() == fresh[i]) << Trace(styles[i]) << ", round " << round;
    }
  }
  for (std::size_t i = 0; i < std::size(styles); ++i) {
    SCOPED_TRACE(Trace(styles[i]));
    Graphics.ClearDevice();
    DrawText(styles[i], 320, 240, text);
    const int shift = InkBox().left + 20;  // its left end off the screen by 20 pixels
    Graphics.ClearDevice();
    DrawText(styles[i], 320 - shift, 240, text);
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x + shift < ScreenWidth; ++x) {
        ASSERT_EQ(Graphics.PixelAt(x, y), fresh[i][static_cast<std::size_t>(y * ScreenWidth + x + shift)])
            << "cut at the left edge: " << x << "," << y;
      }
    }
  }
}

// A kept text is drawn by its rows only where all of its pixels, a thick
// text's side lines among them, lie on the screen: touching each edge, and one
// pixel over it, a text covers the pixels of its first drawing, moved.
TEST_F(GraphicsDeviceTest, StrokedTextAtTheScreensEdgesIsItsFirstDrawingMoved) {
  const std::string text = "Neues Spiel";
  for (const TextStyle& style :
       {TextStyle{TriplexFont, 3, 1, 2, 1}, TextStyle{TriplexFont, 3, 1, 2, 3}, TextStyle{GothicFont, 4, 1, 2, 3}}) {
    SCOPED_TRACE(Trace(style));
    StartMachine();
    DrawText(style, 320, 240, text);
    const auto first = Graphics.Pixels();
    const Box box = InkBox();
    struct Move {
      int dx, dy;
    };
    const Move moves[] = {{-box.left, 0},
                          {-box.left - 1, 0},
                          {ScreenWidth - 1 - box.right, 0},
                          {ScreenWidth - box.right, 0},
                          {0, -box.top},
                          {0, -box.top - 1},
                          {0, ScreenHeight - 1 - box.bottom},
                          {0, ScreenHeight - box.bottom}};
    for (const Move& move : moves) {
      SCOPED_TRACE(::testing::Message() << "moved by " << move.dx << ", " << move.dy);
      Graphics.ClearDevice();
      DrawText(style, 320 + move.dx, 240 + move.dy, text);
      for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
          const int fromX = x - move.dx, fromY = y - move.dy;
          const bool inside = fromX >= 0 && fromX < ScreenWidth && fromY >= 0 && fromY < ScreenHeight;
          ASSERT_EQ(Graphics.PixelAt(x, y), inside ? first[static_cast<std::size_t>(fromY * ScreenWidth + fromX)] : 0)
              << x << "," << y;
        }
      }
    }
  }
}

// Font 0: each dot of the 8 x 8 font as size x size pixels in the current colour.
void ExpectBitmapGlyph(int left, int top, uint8_t character, int size, int colour) {
  for (int row = 0; row < 8 * size; ++row) {
    for (int column = 0; column < 8 * size; ++column) {
      const bool dot = (Font8x8[character][row / size] & (0x80 >> (column / size))) != 0;
      EXPECT_EQ(Graphics.PixelAt(left + column, top + row), dot ? colour : 0)
          << "'" << character << "' at " << column << "," << row;
    }
  }
}

TEST_F(GraphicsDeviceTest, BitmapFontDrawsDotsAsSquares) {
  Graphics.SetColor(10);
  Graphics.SetTextStyle(BitmapFont, 0, 2);
  Graphics.SetTextJustify(1, 2);
  Graphics.OutTextXY(100, 50, "Ab");
  EXPECT_EQ(Graphics.TextWidth("Ab"), 32);
  ExpectBitmapGlyph(84, 50, 'A', 2, 10);
  ExpectBitmapGlyph(100, 50, 'b', 2, 10);
}

class FontFileTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    directory_ = fs::temp_directory_path() / ("zwirbel-fonts-" + std::to_string(getpid()));
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);  // the current directory is searched too
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
    GraphicsDeviceTest::TearDown();
  }
  fs::path directory_, previous_;
};

std::vector<char> ReadBuiltTriplex() {
  std::ifstream in(fs::path(ZWIRBEL_DATA_DIR) / "TRIP.CHR", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// Whatever keeps a font from loading, the program gets font 0 at size 1 and goes
// on; the player reads one line on stderr naming the file and the reason, however
// often the font is selected.
TEST_F(FontFileTest, FontThatCannotBeLoadedGivesFontZeroAtSizeOneAndOneWarning) {
  const std::vector<char> good = ReadBuiltTriplex();
  ASSERT_GT(good.size(), 0x90u);
  const auto marker = std::find(good.begin(), good.end(), '\x1A');
  ASSERT_NE(marker, good.end());
  const std::size_t dataStart = static_cast<uint8_t>(marker[1]) | static_cast<uint8_t>(marker[2]) << 8;
  ASSERT_LT(dataStart + 7, good.size());

  std::vector<char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<char> wrongSignature = good;
  wrongSignature[0] = 'Q';
  std::vector<char> strokesPastTheEnd = good;
  strokesPastTheEnd[dataStart + 5] = '\xFF';
  strokesPastTheEnd[dataStart + 6] = '\x7F';
  // A whole font with junk after it, past the largest size the 16-bit fields allow.
  std::vector<char> oversized = good;
  oversized.resize(2 * 0xFFFF + 1);
  const fs::path file = directory_ / "TRIP.CHR";
  const std::string found = "zwirbel: font " + file.string() + ": ";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string warning;
    bool noDriverDirectory = false;  // the file is found in the current directory
  };
  const Case cases[] = {
      {"missing", [] {},
       "zwirbel: font TRIP.CHR not found (looked for " + file.string() + " TRIP.CHR); texts in the bitmap font\n"},
      {"truncated", [&] { WriteFile(file, truncated); }, found + "not a valid stroked font; texts in the bitmap font\n"},
      {"wrong signature", [&] { WriteFile(file, wrongSignature); },
       found + "not a valid stroked font; texts in the bitmap font\n"},
      {"stroke offset past the end", [&] { WriteFile(file, strokesPastTheEnd); },
       found + "not a valid stroked font; texts in the bitmap font\n"},
      {"larger than a font can be", [&] { WriteFile(file, oversized); },
       found + "too large for a stroked font; texts in the bitmap font\n"},
      {"a directory", [&] { fs::create_directory(file); }, found + "not a regular file; texts in the bitmap font\n"},
      {"a directory in the current directory", [&] { fs::create_directory(file); },
       "zwirbel: font TRIP.CHR: not a regular file; texts in the bitmap font\n", true},
      {"a dangling link", [&] { fs::create_symlink(directory_ / "nothing", file); },
       found + "No such file or directory; texts in the bitmap font\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graphics.Reset();
    Graphics.InitGraph(9, 2, c.noDriverDirectory ? "" : directory_.string());
    fs::remove_all(file);
    c.make();

    ::testing::internal::CaptureStderr();
    Graphics.SetTextStyle(BitmapFont, 0, 2);
    Graphics.SetTextStyle(TriplexFont, 0, 3);
    EXPECT_EQ(Graphics.Settings().font, BitmapFont);
    EXPECT_EQ(Graphics.Settings().charSize, 1);
    Graphics.OutTextXY(16, 24, "Z");
    ExpectBitmapGlyph(16, 24, 'Z', 1, 15);
    Graphics.SetTextStyle(TriplexFont, 0, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
  }
}

// A font of one glyph, Z, of the given width; its strokes start with a line
// from the glyph's origin.
std::vector<char> FontWithZ(int width) {
  StrokedFont font;
  font.name = "TEST";
  font.firstChar = 'Z';
  font.capitalHeight = 10;
  font.descender = -2;
  font.glyphs = {{{true, 5, 0}}};
  font.widths = {width};
  const std::vector<uint8_t> bytes = EncodeStrokedFont(font);
  return {bytes.begin(), bytes.end()};
}

// The driver directory, then the port's own folder, then the current
// directory: the first that holds the file gives the font.
TEST_F(FontFileTest, FontComesFromTheFirstPlaceThatHoldsIt) {
  const fs::path driver = directory_ / "driver", own = directory_ / "own";
  struct Case {
    int driverWidth, ownWidth, currentWidth;  // 0: no file there
    int width;
  };
  for (const Case& c : {Case{0, 0, 30, 30}, Case{0, 20, 0, 20}, Case{0, 20, 30, 20}, Case{10, 0, 30, 10},
                        Case{10, 20, 30, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.driverWidth << " " << c.ownWidth << " " << c.currentWidth);
    for (const fs::path& folder : {driver, own}) {
      fs::remove_all(folder);
      fs::create_directory(folder);
    }
    fs::remove(directory_ / "TRIP.CHR");
    for (const auto& [folder, width] : {std::pair{driver, c.driverWidth}, std::pair{own, c.ownWidth},
                                        std::pair{directory_, c.currentWidth}}) {
      if (width != 0) WriteFile(folder / "TRIP.CHR", FontWithZ(width));
    }
    Graphics.Reset();
    Graphics.SetFontFolder(own.string());
    Graphics.InitGraph(9, 2, driver.string());
    Graphics.SetTextStyle(TriplexFont, 0, 4);
    ASSERT_EQ(Graphics.Settings().font, TriplexFont);
    EXPECT_EQ(Graphics.TextWidth("Z"), c.width);
  }
}

// Each glyph's pen starts at its own origin, at the advance so far: a glyph
// whose first stroke is a line draws it from there.
TEST_F(FontFileTest, GlyphsPenStartsAtItsOwnOrigin) {
  WriteFile(directory_ / "TRIP.CHR", FontWithZ(10));
  Graphics.Reset();
  Graphics.InitGraph(9, 2, directory_.string());
  Graphics.SetTextStyle(TriplexFont, 0, 4);
  Graphics.SetTextJustify(0, 0);  // (x, y) is the left end of the baseline
  Graphics.OutTextXY(100, 50, "ZZZ");
  std::set<Point> expected;
  for (int glyph = 0; glyph < 3; ++glyph) {
    for (int x = 0; x <= 5; ++x) expected.insert({100 + 10 * glyph + x, 50});
  }
  EXPECT_EQ(Ink(), expected);
}

// A display that cannot be opened.
class NoDisplayHost : public Host {
 public:
  bool OpenDisplay(std::string& whyNot) override {
    whyNot = "cannot open display :99";
    return false;
  }
  void Attach(HostEvents&) override {}
  void ShowFrame(const IndexedFrame&) override {}
  void ShowStopped(bool, const char*) override {}
  void Sleep(std::chrono::steady_clock::time_point) override {}
  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override { return timeoutMs.value_or(0); }
  void PollEvents() override {}
  bool ServeWhileAway() override { return false; }
  LocalDateTime Clock(uint64_t) override { return {}; }
  void WarpPointer(int, int) override {}
};

using GraphicsDeviceFailure = HeadlessTest;

TEST_F(GraphicsDeviceFailure, FirstCallAfterAFailedInitGraphEndsTheProgram) {
  StartMachine();  // a failed InitGraph also ends a graphics mode that was on
  PC.Attach(std::make_unique<NoDisplayHost>(), nullptr);
  ::testing::internal::CaptureStderr();
  Graphics.InitGraph(9, 2, ZWIRBEL_DATA_DIR);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zwirbel: graphics: cannot open display :99\n");
  EXPECT_FALSE(Graphics.InGraphicsMode());
  EXPECT_TRUE(transcript.empty());
  EXPECT_EQ(ExitCodeOf([] { Graphics.SetBkColor(1); }), 1);
  EXPECT_EQ(transcript, "BGI Error: Graphics not initialized (use InitGraph)\n");
}

TEST_F(GraphicsDeviceFailure, CallsBeforeInitGraphAndAfterCloseGraphEndTheProgram) {
  StartMachine("", false);
  // A row and a colour go ways of their own.
  for (const auto& call : {std::function<void()>([] { Graphics.Line(0, 0, 10, 10); }),
                           std::function<void()>([] { Graphics.Line(0, 5, 10, 5); }),
                           std::function<void()>([] { Graphics.SetColor(3); })}) {
    transcript.clear();
    EXPECT_EQ(ExitCodeOf(call), 1);
    EXPECT_EQ(transcript, "BGI Error: Graphics not initialized (use InitGraph)\n");
  }
  Graphics.InitGraph(9, 2, ZWIRBEL_DATA_DIR);
  Graphics.CloseGraph();
  EXPECT_EQ(ExitCodeOf([] { Graphics.ClearDevice(); }), 1);
}

TEST_F(GraphicsDeviceTest, LogRecordsEveryCallAsWritten) {
  Graphics.StartLog();
  Graphics.SetColor(8);
  Graphics.SetLineStyle(0, 0, 3);
  Graphics.SetTextJustify(5, 5);  // ignored, still recorded
  Graphics.OutTextXY(320, 10, "ZWIRBEL");
  Graphics.Rectangle(1, 2, 3, 4);
  Graphics.SetUserCharSize(15, 1, 10, 1);
  EXPECT_EQ(Graphics.TakeLog(),
            (std::vector<std::string>{"SetColor(8)", "SetLineStyle(0, 0, 3)", "SetTextJustify(5, 5)",
                                      "OutTextXY(320, 10, ZWIRBEL)", "Rectangle(1, 2, 3, 4)",
                                      "SetUserCharSize(15, 1, 10, 1)"}));
  Graphics.ClearDevice();
  EXPECT_EQ(Graphics.TakeLog(), std::vector<std::string>{"ClearDevice()"});
}

}  // namespace
