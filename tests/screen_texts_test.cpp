// Every text the screens draw, in the build's stroked fonts: whole and legible
// where the screens put it. A text's top lies on the top edge of its window or
// button, whose edge lines are drawn over it; the triplex keeps room above its
// accents, so that no ink is lost under the edges and the descenders still fit.
// The gothic, under no edge, starts at its capitals' top.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/status_panel.h"
#include "menus/difficulty_menu.h"
#include "menus/main_menu.h"
#include "menus/message_screens.h"
#include "platform/cp437.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "platform/stroked_font.h"
#include "support/headless_fixture.h"
#include "widgets/banner.h"
#include "widgets/bevel.h"

namespace {

namespace fs = std::filesystem;

struct Box {
  int left, top, right, bottom;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "columns " << box.left << ".." << box.right << ", rows " << box.top << ".." << box.bottom;
}

// The extent of everything drawn on the screen so far.
Box InkBox() {
  Box box{ScreenWidth, ScreenHeight, -1, -1};
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      if (Graphics.PixelAt(x, y) == 0) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
  }
  return box;
}

// How a screen draws a text: font, size (0: the logo's user size, 15/1 across and
// 10/1 down), alignment and place.
struct Style {
  int font, size;
  int justifyH;
};
constexpr Style Caption{TriplexFont, 1, 1};  // also the message lines and the life-lost lines
constexpr Style Label{TriplexFont, 3, 1};
constexpr Style BannerTitle{GothicFont, 4, 1};
constexpr Style BannerVersion{TriplexFont, 3, 1};
constexpr Style Logo{GothicFont, 0, 0};
constexpr Style LogoLine{TriplexFont, 4, 0};

// The ink of `text` drawn alone on a cleared screen at (x, y), top-justified.
Box DrawnInk(const char* text, Style style, int x, int y) {
  Graphics.SetTextStyle(style.font, 0, style.size == 0 ? 4 : style.size);
  EXPECT_EQ(Graphics.Settings().font, style.font);
  if (style.size == 0) Graphics.SetUserCharSize(15, 1, 10, 1);
  Graphics.SetTextJustify(style.justifyH, 2);
  Graphics.OutTextXY(x, y, text);
  return InkBox();
}

struct RoomCase {
  const char* text;
  Style style;
  int x, y;
  Box room;  // where its ink may lie: inside the edges and clear of the texts next to it
};

// The text as the reader's terminal shows it: code page 437 in UTF-8.
void PrintTo(const RoomCase& c, std::ostream* out) { *out << Cp437ToUtf8(c.text); }

// A caption of the window from x1 to x2 with its top edge on y1: the 19-row bar
// between the edge lines.
RoomCase CaptionOf(const char* text, int x1, int y1, int x2) {
  return {text, Caption, x1 + (x2 - x1) / 2, y1, {x1 + 2, y1 + 2, x2 - 2, y1 + 20}};
}
// A label of a button of the menus' column (170 to 470, 30 rows high): its face
// inside the two-line edge.
RoomCase LabelOf(const char* text) { return {text, Label, 320, 120, {172, 122, 468, 148}}; }
// A line of a message screen (its window fills the screen), down to the next line.
RoomCase MessageLineOf(const char* text, int y, int nextY) { return {text, Caption, 320, y, {1, y, 638, nextY - 1}}; }
// A line of the life-lost window (10, 190) to (630, 290), down to the next line.
RoomCase LifeLostLine(const char* text, int y, int nextY) {
  return {text, Caption, 320, y, {11, y, 629, nextY - 1}};
}

class TextRoomTest : public HeadlessTest, public testing::WithParamInterface<RoomCase> {};

TEST_P(TextRoomTest, InkLiesInsideItsRoom) {
  const RoomCase& c = GetParam();
  StartMachine();
  const Box ink = DrawnInk(c.text, c.style, c.x, c.y);
  SCOPED_TRACE(testing::Message() << "ink " << ink << "; room " << c.room);
  EXPECT_GE(ink.left, c.room.left);
  EXPECT_GE(ink.top, c.room.top);
  EXPECT_LE(ink.right, c.room.right);
  EXPECT_LE(ink.bottom, c.room.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, TextRoomTest,
    testing::Values(CaptionOf("Bitte geben sie Ihren Namen ein:", 10, 200, 630),
                    CaptionOf("Schwierigkeitsstufe", 160, 80, 480)));

// The status strip's captions, as the play screen keeps them.
std::vector<RoomCase> StatusCaptions() {
  std::vector<RoomCase> cases;
  for (const StatusField& field : StatusFields) {
    cases.push_back(CaptionOf(field.caption, field.windowX1, 405, field.windowX2));
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(StatusCaptions, TextRoomTest, testing::ValuesIn(StatusCaptions()));

// Every label of both menus, as the menus keep them.
std::vector<RoomCase> MenuLabels() {
  std::vector<RoomCase> cases;
  for (const std::string& label : MainMenuLabels) cases.push_back(LabelOf(label.c_str()));
  for (const std::string& label : DifficultyLabels) cases.push_back(LabelOf(label.c_str()));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ButtonLabels, TextRoomTest, testing::ValuesIn(MenuLabels()));

// The message screens as the menus keep them: each caption across the screen, each
// line down to the next one (the last to the screen's bottom); what two screens share
// is checked once.
const Message* const Messages[] = {&InfoMessage, &InstructionsMessage, &NotYetMessage, &DifficultyHelpMessage};

std::vector<RoomCase> MessageCaptions() {
  std::vector<RoomCase> cases;
  for (const Message* message : Messages) cases.push_back(CaptionOf(message->caption.c_str(), 0, 0, 640));
  return cases;
}

std::vector<RoomCase> MessageLines() {
  std::vector<RoomCase> cases;
  for (const Message* message : Messages) {
    for (std::size_t i = 0; i < message->lines.size(); ++i) {
      const MessageLine& line = message->lines[i];
      const int nextY = i + 1 < message->lines.size() ? message->lines[i + 1].y : ScreenHeight;
      if (std::none_of(cases.begin(), cases.end(), [&line](const RoomCase& c) { return c.text == line.text; })) {
        cases.push_back(MessageLineOf(line.text.c_str(), line.y, nextY));
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MessageCaptions, TextRoomTest, testing::ValuesIn(MessageCaptions()));
INSTANTIATE_TEST_SUITE_P(MessageLines, TextRoomTest, testing::ValuesIn(MessageLines()));

// The player's name here is one with an umlaut and a descender.
INSTANTIATE_TEST_SUITE_P(
    LifeLostLines, TextRoomTest,
    testing::Values(LifeLostLine("Das war`s wohl, J\x94rg!", 200, 220),
                    LifeLostLine("Sie haben aber noch 4 Leben.", 220, 260),
                    LifeLostLine(RestartLine, 260, 290),
                    LifeLostLine("Das war`s wohl endg\x81" "ltig, J\x94rg!", 200, 220),
                    LifeLostLine(TooOftenLine, 220, 260), LifeLostLine(BackToMenuLine, 260, 290)));

// The title banner's bar (rows 2 to 109) holds its four lines; the logo's "QX"
// stays above "Computerprogramme", which stays on the screen.
INSTANTIATE_TEST_SUITE_P(
    BannerAndLogo, TextRoomTest,
    testing::Values(RoomCase{"ZWIRBEL", BannerTitle, 320, 10, {2, 2, 638, 109}},
                    RoomCase{"-------------", BannerTitle, 320, 30, {2, 2, 638, 109}},
                    RoomCase{"Version 1.0 Beta", BannerVersion, 320, 50, {2, 2, 638, 109}},
                    RoomCase{"Von QX Computerprogramme", Caption, 320, 75, {2, 2, 638, 109}},
                    RoomCase{"QX", Logo, 0, 1, {0, 1, 639, 399}},
                    RoomCase{"Computerprogramme", LogoLine, 270, 400, {270, 400, 639, 479}}));

class ScreenTextTest : public HeadlessTest {
 protected:
  // The pixels `draw` leaves on a cleared screen, with the fonts of `fontDir`.
  std::vector<uint8_t> Drawn(const std::function<void()>& draw, const std::string& fontDir = ZWIRBEL_DATA_DIR) {
    StartMachine("", false);
    Graphics.InitGraph(9, 2, fontDir);
    draw();
    return {Graphics.Pixels().begin(), Graphics.Pixels().end()};
  }
};

// The runs of neighbouring columns in which two pictures differ: one for each
// dot a letter has in one of them and not in the other.
int DifferingColumnRuns(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::set<int> columns;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) columns.insert(static_cast<int>(i % ScreenWidth));
  }
  int runs = 0, last = -2;
  for (int column : columns) runs += column != last + 1, last = column;
  return runs;
}

// The banner's lines, one under the other without touching.
TEST_F(ScreenTextTest, BannerLinesKeepApart) {
  const std::vector<RoomCase> lines = {{"ZWIRBEL", BannerTitle, 320, 10, {}},
                                       {"-------------", BannerTitle, 320, 30, {}},
                                       {"Version 1.0 Beta", BannerVersion, 320, 50, {}},
                                       {CreditLine.c_str(), Caption, 320, 75, {}}};
  int above = -1;
  for (const RoomCase& line : lines) {
    SCOPED_TRACE(Cp437ToUtf8(line.text));
    StartMachine();
    const Box ink = DrawnInk(line.text, line.style, line.x, line.y);
    EXPECT_GT(ink.top, above + 1);
    above = ink.bottom;
  }
}

// The gothic's top is its capitals': the logo's "QX" and the banner's title
// start on the row they are drawn at, the banner's dashes halfway down its
// capitals, and "QX" reaches down exactly its capitals and descender ten times
// over, the top half of the screen, well clear of "Computerprogramme".
TEST_F(ScreenTextTest, GothicTextsStartAtTheirTop) {
  struct Case {
    const char* text;
    Style style;
    int x, y;
    int inkTop, inkBottom;
  };
  const Case cases[] = {{"QX", Logo, 0, 1, 1, 241},
                        {"ZWIRBEL", BannerTitle, 320, 10, 10, 28},
                        {"-------------", BannerTitle, 320, 30, 40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cp437ToUtf8(c.text));
    StartMachine();
    const Box ink = DrawnInk(c.text, c.style, c.x, c.y);
    EXPECT_EQ(ink.top, c.inkTop);
    EXPECT_EQ(ink.bottom, c.inkBottom);
  }
  StartMachine();
  const Box logo = DrawnInk("QX", Logo, 0, 1);
  StartMachine();
  const Box line = DrawnInk("Computerprogramme", LogoLine, 270, 400);
  EXPECT_GE(line.top - logo.bottom, ScreenHeight / 3);
}

// The umlauts' dots show in a caption at size 1 and in a button's label at size
// 3, with the edges drawn over the text: the same text with the plain vowel
// looks different by exactly the two dots.
TEST_F(ScreenTextTest, UmlautDotsShowUnderTheEdges) {
  struct Case {
    std::function<void(const std::string&)> draw;
    std::string dotted, plain;
  };
  const Case cases[] = {
      {[](const std::string& text) { DrawWindow(80, 405, 210, 470, 2, 1, 3, text, true); }, "ben\x94tigte P.",
       "benotigte P."},
      {[](const std::string& text) { DrawButton(170, 280, 470, 310, text, 0); }, "H\x94llisch schwer",
       "Hollisch schwer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(DifferingColumnRuns(Drawn([&] { c.draw(c.dotted); }), Drawn([&] { c.draw(c.plain); })), 2);
  }
}

// Each umlaut of both fonts, at the sizes of the captions and labels and at
// every position a pixel can split it, shows its dots apart: two of them.
TEST_F(ScreenTextTest, UmlautDotsStayApartAtTheSmallSizes) {
  const std::pair<char, char> umlauts[] = {{'\x84', 'a'}, {'\x94', 'o'}, {'\x81', 'u'},
                                           {'\x8E', 'A'}, {'\x99', 'O'}, {'\x9A', 'U'}};
  for (int font : {TriplexFont, GothicFont}) {
    for (int size : {1, 3}) {
      for (int x = 100; x < 105; ++x) {
        for (const auto& [umlaut, base] : umlauts) {
          SCOPED_TRACE(testing::Message() << "font " << font << ", size " << size << ", x " << x << ", " << base);
          auto draw = [font, size, x](char letter) {
            Graphics.SetTextStyle(font, 0, size);
            Graphics.OutTextXY(x, 100, std::string(1, letter));
          };
          EXPECT_EQ(DifferingColumnRuns(Drawn([&] { draw(umlaut); }), Drawn([&] { draw(base); })), 2);
        }
      }
    }
  }
}

// A triplex whose i has lost its dot: every dot of an i in a caption or label
// is a difference in the picture.
TEST_F(ScreenTextTest, DotsOfTheIShowUnderTheEdges) {
  StrokedFont dotless = *LoadStrokedFont(std::string(ZWIRBEL_DATA_DIR) + "/TRIP.CHR");
  std::vector<GlyphStroke>& i = dotless.glyphs['i' - dotless.firstChar];
  // The dot: the strokes above the x-height, the top of the x.
  const auto& x = *dotless.Glyph('x');
  const int xHeight = std::max_element(x.begin(), x.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
  const auto stem = std::remove_if(i.begin(), i.end(), [xHeight](const GlyphStroke& s) { return s.y > xHeight + 1; });
  ASSERT_NE(stem, i.end());
  i.erase(stem, i.end());
  const fs::path dir = fs::path(testing::TempDir()) / "dotless-i";
  fs::create_directories(dir);
  const std::vector<uint8_t> bytes = EncodeStrokedFont(dotless);
  std::ofstream(dir / "TRIP.CHR", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  struct Case {
    std::function<void()> draw;
    int dots;
  };
  const Case cases[] = {
      {[] { DrawWindow(10, 200, 630, 280, 2, 1, 3, "Bitte geben sie Ihren Namen ein:", true); }, 3},
      {[] { DrawWindow(310, 405, 480, 470, 2, 1, 3, "Punkte insgesamt", true); }, 1},
      {[] { DrawButton(170, 160, 470, 190, "Einzelne Mission spielen", 0); }, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DifferingColumnRuns(Drawn(c.draw), Drawn(c.draw, dir.string())), c.dots);
  }
}

}  // namespace
