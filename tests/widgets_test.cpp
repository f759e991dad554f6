// The drawing kit against the real device: the calls it makes, the settings it
// leaves for the screens after it, and the pixels it puts on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "menus/main_menu.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "support/headless_fixture.h"
#include "widgets/banner.h"
#include "widgets/bevel.h"
#include "widgets/numerals.h"

namespace {

using Calls = std::vector<std::string>;

// Segment colours per digit, segments 1 to 7: 0 lit, 7 unlit.
const std::array<std::string, 10> DigitPatterns = {"0000070", "7700777", "7007000", "7700000",
                                                   "0700707", "0770000", "0070000", "7700077",
                                                   "0000000", "0700000"};

// Logs the device calls that `draw` makes, in order. The drawing still reaches the screen while
// the log runs, so a test can check the calls and then the pixels of the same run.
Calls Recorded(const std::function<void()>& draw) {
  Graphics.StartLog();
  draw();
  return Graphics.TakeLog();
}

// Takes the first list by value and appends to that copy, so shared constants such as ButtonStart
// and BannerStart stay as they are when a case builds on them.
Calls Joined(Calls calls, const Calls& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// The set of pixel values in a rectangle whose corners are both included. Comparing it with a
// one-element set proves that the whole area has one colour; where a colour lies within the area
// is lost.
std::set<int> ColoursIn(int x1, int y1, int x2, int y2) {
  std::set<int> colours;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) colours.insert(Graphics.PixelAt(x, y));
  return colours;
}

// The pixels row by row, as a flat list without its width. Two results can be compared as pictures
// when their rectangles have the same size, as with columns 197 to 212 against 97 to 112.
std::vector<uint8_t> PixelsIn(int x1, int y1, int x2, int y2) {
  std::vector<uint8_t> pixels;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) pixels.push_back(Graphics.PixelAt(x, y));
  return pixels;
}

// The colours a button's label came out in: what is not cyan inside the face.
std::set<int> LabelColours(int x1, int y1, int x2, int y2) {
  // The inset of 2 skips the two edge lines on each side and lands on the filled face: a button
  // from 171 to 470 has its face from 173 to 468.
  std::set<int> colours = ColoursIn(x1 + 2, y1 + 2, x2 - 2, y2 - 2);
  // Cyan is the face's fill, so a label drawn in colour 3 would come out as an empty set here.
  colours.erase(3);
  return colours;
}

// Puts the settings into one line of text, so that a single comparison covers them all and a
// failure shows which part differs.
std::string Described(const DeviceSettings& s) {
  std::ostringstream out;
  out << "colour " << s.colour << "; back " << s.backColour << "; fill " << s.fillPattern << "/"
      << s.fillColour << "; line " << s.lineStyle << "/" << s.thickness << "; text " << s.font
      << "/" << s.direction << "/" << s.charSize;
  // The user scale is added just when it is in force; among the cases here that happens for the
  // maker logo, which ends with "user 1/1/1/1".
  if (s.userCharSize)
    out << " user " << s.userMx << "/" << s.userDx << "/" << s.userMy << "/" << s.userDy;
  out << "; justify " << s.justifyH << "/" << s.justifyV;
  return out.str();
}

// The digit shown with its origin at (x, y), read from the middle of each bar: the
// digit, ' ' when nothing is drawn there, '?' when the bars match no digit.
char ShownDigit(int x, int y, int size) {
  // Parallel bars lie size + 2 apart. At size 7 that gives p = 9 and mid = 3, so the left bars are
  // sampled at y + 3 and y + 12, and the three horizontal ones at y - 1, y + 8 and y + 17, all in
  // column x + 4.
  const int p = size + 2, mid = size / 2;
  const int samples[7][2] = {{x, y + mid},         {x, y + p + mid},     {x + p, y + mid},
                             {x + p, y + p + mid}, {x + 1 + mid, y - 1}, {x + 1 + mid, y - 1 + p},
                             {x + 1 + mid, y - 1 + 2 * p}};
  std::string pattern;
  // The samples stand in segment order 1 to 7 (upper left, lower left, upper right, lower right,
  // top, middle, bottom), which has to match the order of the characters in DigitPatterns.
  for (const auto& sample : samples) {
    const int colour = Graphics.PixelAt(sample[0], sample[1]);
    // Red counts as undrawn, so the field must be painted red first. On a cleared screen, where
    // pixels are 0, every bar would read as lit and an empty place would pass for an 8.
    pattern += colour == 0 ? '0' : colour == 7 ? '7' : colour == Red ? '.' : '?';
  }
  if (pattern == ".......") return ' ';
  // The ten patterns all differ, so at most one digit can match. A partly drawn digit holds a '.'
  // and matches none.
  for (std::size_t digit = 0; digit < DigitPatterns.size(); ++digit)
    if (pattern == DigitPatterns[digit]) return static_cast<char>('0' + digit);
  return '?';
}

// Width of the drawn run through (x, y) along the row, or along the column.
int DrawnRun(int x, int y, bool alongRow) {
  int run = 0;
  // Looks 6 pixels to each side, which stays clear of the parallel bar 9 away at size 7. A digit
  // to the left is closer: its right bar lies 15 - 9 = 6 pixels off and would be counted too, so
  // rows are measured through a digit with no neighbour on its left.
  for (int d = -6; d <= 6; ++d) {
    const int colour = alongRow ? Graphics.PixelAt(x + d, y) : Graphics.PixelAt(x, y + d);
    if (colour != Red) ++run;
  }
  return run;
}

// The banner with its fixed texts. The 10 ends up as the background colour and the 4 as the fill
// of the title bar, as BannerStart shows; the tests vary just the credit line and the footer.
void DrawMainBanner(const std::string& line4, const std::string& footerText,
                    const std::string& footerMode) {
  DrawTitleBanner(10, 4, "ZWIRBEL", "-------------", "Version 1.0 Beta", line4, footerText,
                  footerMode);
}

class WidgetsTest : public HeadlessTest {
 protected:
  // Runs before each test. The digit segments are set up after the machine, so the tests can draw
  // numerals without further preparation.
  void SetUp() override {
    StartMachine();
    InitDigitSegments();
  }

  // Settings no widget sets, so that what a widget leaves "as before" shows.
  static void SetDistinctSettings() {
    Graphics.SetBkColor(2);
    Graphics.SetColor(Red);
    Graphics.SetFillStyle(9, 2);
    Graphics.SetLineStyle(0, 0, 3);
    Graphics.SetTextStyle(GothicFont, 0, 2);
    Graphics.SetTextJustify(2, 0);
  }

  // A red field for the numerals, so that lit bars (colour 0) show against it.
  static void FillRedField() {
    // Covers rows 300 to 479, so numerals to be read back must lie there: at size 7 and y = 440 a
    // digit takes rows 439 to 457. The fill style stays changed afterwards.
    Graphics.SetFillStyle(1, Red);
    Graphics.Bar(0, 300, 639, 479);
  }
};

// One widget call and the exact device calls it must make. The drawing is held as a function
// because the table is built before any test runs, while the device has to be started by SetUp
// first.
struct RecordingCase {
  const char* name;
  std::function<void()> draw;
  Calls expected;
};

// What every look of the button shares. The face is inset by 2, and the label is centred at (171 +
// 470) / 2 = 320. There is no SetColor before OutTextXY, so the label takes whatever colour was
// current.
const Calls ButtonStart = {"SetTextJustify(1, 2)", "SetTextStyle(1, 0, 3)", "SetFillStyle(1, 3)",
                           "Bar(173, 122, 468, 148)", "OutTextXY(320, 120, Neues Spiel)",
                           "SetLineStyle(0, 0, 1)"};

// Two nested edge lines on each side, the top and left ones first. The order decides the shared
// corners: (470, 120) and (171, 150) are drawn in both colours and keep the second. Raised and
// pressed buttons differ just by swapping the two colours.
Calls DoubleEdge(int topLeft, int bottomRight) {
  const std::string a = "SetColor(" + std::to_string(topLeft) + ")";
  const std::string b = "SetColor(" + std::to_string(bottomRight) + ")";
  return {a,
          "Line(171, 120, 470, 120)",
          "Line(172, 121, 469, 121)",
          "Line(171, 120, 171, 150)",
          "Line(172, 121, 172, 149)",
          b,
          "Line(171, 150, 470, 150)",
          "Line(172, 149, 469, 149)",
          "Line(470, 120, 470, 150)",
          "Line(469, 121, 469, 149)"};
}

// The calls common to all footer modes. BannerCreditLineReplacesOnlyAnExactZero picks the credit
// line out by its index, 11, so that index has to follow any call added or removed before it. The
// last colour set is 8, which is what the first text drawn after the banner inherits.
const Calls BannerStart = {"SetFillStyle(1, 4)",
                           "Bar(2, 2, 638, 109)",
                           "SetBkColor(10)",
                           "SetColor(15)",
                           "SetTextStyle(4, 0, 4)",
                           "SetTextJustify(1, 2)",
                           "OutTextXY(320, 10, ZWIRBEL)",
                           "OutTextXY(320, 30, -------------)",
                           "SetTextStyle(1, 0, 3)",
                           "OutTextXY(320, 50, Version 1.0 Beta)",
                           "SetTextStyle(1, 0, 1)",
                           "OutTextXY(320, 75, Von QX Computerprogramme)",
                           "SetLineStyle(0, 0, 1)",
                           "SetColor(15)",
                           "Line(0, 0, 640, 0)",
                           "Line(0, 0, 0, 480)",
                           "SetColor(8)",
                           "Line(0, 480, 640, 480)",
                           "Line(640, 0, 640, 480)",
                           "SetColor(15)",
                           "Line(1, 1, 639, 1)",
                           "Line(1, 1, 1, 110)",
                           "SetColor(8)",
                           "Line(1, 110, 639, 110)",
                           "Line(639, 1, 639, 110)",
                           "SetFillStyle(1, 7)",
                           "SetLineStyle(0, 0, 3)"};

// One segment at size 7: 7 / 8 is 0, so there are no side lines and the centre line comes twice,
// once for each side.
Calls TwoLines(const std::string& colour, const std::string& line) {
  return {"SetColor(" + colour + ")", line, line};
}

// The expected calls are written out as literals, not computed from the arguments, so a changed
// coordinate rule shows up. In the first window the body starts at 20 + 22 = 42, below the caption
// strip, whose fill covers rows 22 to 40.
const std::vector<RecordingCase> RecordingCases = {
    {"window with a caption",
     [] { DrawWindow(10, 20, 631, 200, 3, 9, 4, "Titel", true); },
     {"SetColor(8)", "SetLineStyle(0, 0, 1)", "SetTextStyle(1, 0, 1)", "SetFillStyle(9, 3)",
      "Bar(11, 42, 630, 199)", "SetFillStyle(1, 4)", "Bar(12, 22, 629, 40)",
      "SetTextJustify(1, 2)", "OutTextXY(320, 20, Titel)", "SetColor(15)",
      "Line(10, 20, 631, 20)", "Line(10, 20, 10, 200)", "SetColor(8)", "Line(10, 200, 631, 200)",
      "Line(631, 20, 631, 200)", "SetColor(15)", "Line(11, 21, 630, 21)", "Line(11, 21, 11, 40)",
      "SetColor(8)", "Line(11, 41, 630, 41)", "Line(630, 21, 630, 40)", "SetFillStyle(1, 7)",
      "SetLineStyle(0, 0, 3)"}},
    {"window without a caption",
     [] { DrawWindow(100, 50, 300, 150, 7, 1, 4, "Unbenutzt", false); },
     {"SetColor(8)", "SetLineStyle(0, 0, 1)", "SetFillStyle(1, 7)", "Bar(101, 51, 299, 149)",
      "SetColor(15)", "Line(100, 50, 300, 50)", "Line(100, 50, 100, 150)", "SetColor(8)",
      "Line(100, 150, 300, 150)", "Line(300, 50, 300, 150)", "SetFillStyle(1, 7)",
      "SetLineStyle(0, 0, 3)"}},
    {"raised button", [] { DrawButton(171, 120, 470, 150, "Neues Spiel", 0); },
     Joined(ButtonStart, DoubleEdge(15, 8))},
    {"outlined button", [] { DrawButton(171, 120, 470, 150, "Neues Spiel", 1); },
     Joined(ButtonStart,
            {"SetColor(0)", "Rectangle(171, 120, 470, 150)", "Rectangle(172, 121, 469, 149)"})},
    {"pressed button", [] { DrawButton(171, 120, 470, 150, "Neues Spiel", 2); },
     Joined(ButtonStart, DoubleEdge(8, 15))},
    {"button of look 3", [] { DrawButton(171, 120, 470, 150, "Neues Spiel", 3); }, ButtonStart},
    {"button of look -1", [] { DrawButton(171, 120, 470, 150, "Neues Spiel", -1); },
     ButtonStart},
    {"panel of style 2",
     [] { DrawPanel(10, 400, 200, 470, 5, 2); },
     {"SetLineStyle(0, 0, 1)", "SetFillStyle(1, 5)", "Bar(11, 401, 199, 469)", "SetColor(8)",
      "Line(10, 400, 200, 400)", "Line(11, 401, 199, 401)", "Line(10, 400, 10, 470)",
      "Line(11, 401, 11, 469)", "SetColor(15)", "Line(10, 470, 200, 470)",
      "Line(11, 469, 199, 469)", "Line(200, 400, 200, 470)", "Line(199, 401, 199, 469)"}},
    {"panel of style 1",
     [] { DrawPanel(10, 400, 200, 470, 5, 1); },
     {"SetLineStyle(0, 0, 1)", "SetFillStyle(1, 5)", "Bar(10, 400, 200, 470)", "SetColor(8)",
      "Line(10, 400, 200, 400)", "Line(10, 400, 10, 470)", "SetColor(15)",
      "Line(10, 470, 200, 470)", "Line(200, 400, 200, 470)"}},
    {"panel of style 0",
     [] { DrawPanel(10, 400, 200, 470, 5, 0); },
     {"SetLineStyle(0, 0, 1)", "SetFillStyle(1, 5)"}},
    {"banner with the footer on and its default text", [] { DrawMainBanner("0", "0", "on"); },
     Joined(BannerStart,
            {"SetColor(15)", "SetFillStyle(1, 1)", "Bar(5, 435, 635, 465)",
             "SetLineStyle(0, 0, 0)", "OutTextXY(320, 440, Q X - C O M P U T E R P R O G R A M M E)",
             "SetLineStyle(0, 0, 3)", "SetColor(8)", "Rectangle(5, 435, 635, 465)"})},
    {"banner with the footer frame only", [] { DrawMainBanner("0", "0", "anz"); },
     Joined(BannerStart, {"SetColor(8)", "Rectangle(5, 435, 635, 465)"})},
    {"banner without a footer", [] { DrawMainBanner("0", "0", "off"); }, BannerStart},
    {"maker logo", [] { ShowMakerLogo(); },
     {"SetBkColor(1)", "SetColor(7)", "SetTextStyle(4, 0, 4)", "SetUserCharSize(15, 1, 10, 1)",
      "OutTextXY(0, 1, QX)", "SetColor(10)", "SetTextStyle(1, 0, 4)",
      "SetUserCharSize(1, 1, 1, 1)", "OutTextXY(270, 400, Computerprogramme)"}},
    // Segments in the order 1, 5, 3, 6, 2, 6, 4, 7; at size 7 each bar is one line, twice.
    {"digit 1 at size 7", [] { DrawDigit(100, 200, 7, 1); },
     Joined(Joined(Joined(TwoLines("7", "Line(100, 200, 100, 207)"),
                          TwoLines("7", "Line(101, 199, 108, 199)")),
                   Joined(TwoLines("0", "Line(109, 200, 109, 207)"),
                          TwoLines("7", "Line(101, 208, 108, 208)"))),
            Joined(Joined(TwoLines("7", "Line(100, 209, 100, 216)"),
                          TwoLines("7", "Line(101, 208, 108, 208)")),
                   Joined(TwoLines("0", "Line(109, 209, 109, 216)"),
                          TwoLines("7", "Line(101, 217, 108, 217)"))))},
};

TEST_F(WidgetsTest, MakesTheDeviceCallsInOrder) {
  // The cases run one after another on the same device. Just the calls are compared, so the
  // settings one case leaves behind do not affect the next.
  for (const auto& c : RecordingCases) {
    EXPECT_EQ(Recorded(c.draw), c.expected) << c.name;
  }
}

TEST_F(WidgetsTest, LeavesTheSettingsLaterScreensRelyOn) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    const char* left;
  };
  // A part equal to SetDistinctSettings was left alone: panels keep "text 4/0/2; justify 2/0", and
  // a button of an unknown look keeps colour 4 because it draws no edges. Everything else is what
  // a later screen inherits when it does not set it itself.
  const Case cases[] = {
      {"window with a caption", [] { DrawWindow(10, 20, 300, 200, 3, 1, 4, "Titel", true); },
       "colour 8; back 2; fill 1/7; line 0/3; text 1/0/1; justify 1/2"},
      {"window without a caption", [] { DrawWindow(10, 20, 300, 200, 3, 1, 4, "", false); },
       "colour 8; back 2; fill 1/7; line 0/3; text 4/0/2; justify 2/0"},
      {"raised button", [] { DrawButton(170, 120, 470, 150, "A", 0); },
       "colour 8; back 2; fill 1/3; line 0/1; text 1/0/3; justify 1/2"},
      {"outlined button", [] { DrawButton(170, 120, 470, 150, "A", 1); },
       "colour 0; back 2; fill 1/3; line 0/1; text 1/0/3; justify 1/2"},
      {"pressed button", [] { DrawButton(170, 120, 470, 150, "A", 2); },
       "colour 15; back 2; fill 1/3; line 0/1; text 1/0/3; justify 1/2"},
      {"button of another look", [] { DrawButton(170, 120, 470, 150, "A", 7); },
       "colour 4; back 2; fill 1/3; line 0/1; text 1/0/3; justify 1/2"},
      {"panel of style 1", [] { DrawPanel(10, 400, 200, 470, 5, 1); },
       "colour 15; back 2; fill 1/5; line 0/1; text 4/0/2; justify 2/0"},
      {"panel of style 2", [] { DrawPanel(10, 400, 200, 470, 5, 2); },
       "colour 15; back 2; fill 1/5; line 0/1; text 4/0/2; justify 2/0"},
      {"panel of another style", [] { DrawPanel(10, 400, 200, 470, 5, 0); },
       "colour 4; back 2; fill 1/5; line 0/1; text 4/0/2; justify 2/0"},
      {"banner, footer on", [] { DrawMainBanner("0", "", "on"); },
       "colour 8; back 10; fill 1/1; line 0/3; text 1/0/1; justify 1/2"},
      {"banner, footer anz", [] { DrawMainBanner("0", "", "anz"); },
       "colour 8; back 10; fill 1/7; line 0/3; text 1/0/1; justify 1/2"},
      {"banner, footer off", [] { DrawMainBanner("0", "", "off"); },
       "colour 8; back 10; fill 1/7; line 0/3; text 1/0/1; justify 1/2"},
      {"maker logo", [] { ShowMakerLogo(); },
       "colour 10; back 1; fill 9/2; line 0/3; text 1/0/4 user 1/1/1/1; justify 2/0"},
  };
  for (const auto& c : cases) {
    // Needed before each case, since the one before has left its own settings. Without it a panel
    // after a button would show the button's "text 1/0/3" as if the panel had left it.
    SetDistinctSettings();
    c.draw();
    EXPECT_EQ(Described(Graphics.Settings()), c.left) << c.name;
  }
}

// The colour passes from button to button: the first label is red from the test, the raised button
// ends with 8 for the second label, and the pressed one ends with 15 for the third. Drawing the
// buttons in another order would change the label colours.
TEST_F(WidgetsTest, EachLabelTakesTheColourTheButtonBeforeLeft) {
  Graphics.SetColor(Red);
  DrawButton(170, 120, 470, 150, "Neues Spiel", 0);
  DrawButton(170, 160, 470, 190, "Spiel laden", 2);
  DrawButton(170, 200, 470, 230, "Anleitung", 0);
  EXPECT_EQ(LabelColours(170, 120, 470, 150), std::set<int>{Red});
  EXPECT_EQ(LabelColours(170, 160, 470, 190), std::set<int>{8});
  EXPECT_EQ(LabelColours(170, 200, 470, 230), std::set<int>{15});
}

TEST_F(WidgetsTest, MainMenuColumnShowsWhiteOnlyBelowThePressedButton) {
  // No button pressed, one in the middle, and the last one, which has no button below it to turn
  // white.
  for (const int pressed : {0, 4, 9}) {
    Graphics.SetBkColor(0);
    Graphics.ClearDevice();
    // Drawn first because it leaves colour 8, which the first button's label then takes.
    DrawMainBanner("0", "", "off");
    for (int k = 1; k <= 9; ++k) {
      // Buttons are 30 high and 40 apart, so the ninth lies at 440 to 470.
      const int y1 = 120 + 40 * (k - 1);
      DrawButton(170, static_cast<int16_t>(y1), 470, static_cast<int16_t>(y1 + 30),
                 MainMenuLabels[static_cast<std::size_t>(k - 1)], k == pressed ? 2 : 0);
    }
    for (int k = 1; k <= 9; ++k) {
      const int y1 = 120 + 40 * (k - 1);
      // With 0 pressed, k == pressed + 1 would hold for button 1, so the first condition rules
      // that out. With 4 pressed button 5 is white; with 9 pressed none is.
      const int expected = pressed >= 1 && k == pressed + 1 ? 15 : 8;
      EXPECT_EQ(LabelColours(170, y1, 470, y1 + 30), std::set<int>{expected})
          << "button " << k << " with button " << pressed << " pressed";
    }
  }
}

// The right and bottom edges lie on column 640 and row 480, one past the last visible ones. The
// white top and left edges therefore run the full length, and the rest is the fill colour 7.
TEST_F(WidgetsTest, FullScreenWindowLosesItsDarkEdgesToClipping) {
  DrawWindow(0, 0, 640, 480, 7, 1, 4, "", false);
  EXPECT_EQ(ColoursIn(0, 0, 639, 0), std::set<int>{15});
  EXPECT_EQ(ColoursIn(0, 0, 0, 479), std::set<int>{15});
  EXPECT_EQ(ColoursIn(1, 1, 639, 479), std::set<int>{7});
}

TEST_F(WidgetsTest, WindowCaptionIsCentredAndDrawnUnderTheEdges) {
  DrawWindow(10, 20, 631, 200, 7, 1, 3, "Titel", true);
  // The strip holds its fill 3 and the text in 8, the colour the window sets at its start. This
  // also proves that the text is there, which the centring check below needs: with no such pixel,
  // left and right would keep their start values and average 319.5.
  EXPECT_EQ(ColoursIn(12, 22, 629, 40), (std::set<int>{3, 8}));
  int left = 639, right = 0;
  for (int y = 22; y <= 40; ++y)
    for (int x = 12; x <= 629; ++x)
      if (Graphics.PixelAt(x, y) == 8) left = std::min(left, x), right = std::max(right, x);
  // The caption is anchored at column 320, half of 10 + 631. The tolerance allows for letters
  // whose strokes do not fill their cells evenly on both sides.
  EXPECT_NEAR((left + right) / 2.0, 320.0, 3.0);
  // The caption's top lies on rows 20 and 21, under the white edge lines.
  EXPECT_EQ(ColoursIn(10, 20, 630, 20), std::set<int>{15});
  EXPECT_EQ(ColoursIn(11, 21, 629, 21), std::set<int>{15});
  EXPECT_EQ(Graphics.PixelAt(630, 21), 8);  // the strip's dark right line is drawn last
  EXPECT_EQ(ColoursIn(11, 41, 630, 41), std::set<int>{8});
}

TEST_F(WidgetsTest, DigitTableHoldsTheLitSegmentsOfEachDigit) {
  for (std::size_t digit = 0; digit < 10; ++digit) {
    std::string pattern;
    // The table holds device colours, 0 or 7, so adding '0' gives the same characters as
    // DigitPatterns.
    for (uint8_t colour : Game.DigitSegments[digit]) pattern += static_cast<char>('0' + colour);
    EXPECT_EQ(pattern, DigitPatterns[digit]) << "digit " << digit;
  }
}

// x is the origin of the rightmost digit, and the others go left from it: 50, 35 and 20. The
// fourth place, at 5, must stay red.
TEST_F(WidgetsTest, NumberDigitsSitLeftOfTheRightmostOrigin) {
  FillRedField();
  DrawNumber(50, 440, 7, 3, 5);
  EXPECT_EQ(ShownDigit(20, 440, 7), '0');
  EXPECT_EQ(ShownDigit(35, 440, 7), '0');
  EXPECT_EQ(ShownDigit(50, 440, 7), '5');
  EXPECT_EQ(ShownDigit(5, 440, 7), ' ');
  // Thin lines: every bar is one pixel wide.
  EXPECT_EQ(DrawnRun(20, 443, true), 1);
  // Column 24 is the middle of the top bar (20 + 1 + 3), and row 439 is one above the digit's
  // origin.
  EXPECT_EQ(DrawnRun(24, 439, false), 1);
}

TEST_F(WidgetsTest, NumberFieldIsZeroFilledAndReadOnlyToItsWidth) {
  struct Case {
    int32_t value, digitCount;
    std::string shown;  // leftmost first, then one position further left left blank
  };
  // A value too long for its field loses its last digits, not its first: 987 in two digits shows
  // 98. A minus sign takes up a position, so -1234 in four digits leaves room for 123.
  const Case cases[] = {{0, 4, "0000"},   {42, 5, "00042"},      {-7, 3, "007"},
                        {987, 2, "98"},   {1234567, 7, "1234567"}, {-1234, 4, "-123"}};
  // Offsets from x of the digits at size 7, from the rightmost leftwards.
  const int offsets[] = {0, 15, 30, 46, 61, 77, 92, 107};
  for (const auto& c : cases) {
    // Without a fresh field, the digits of a wider case before would still stand in the position
    // that has to be blank.
    FillRedField();
    DrawNumber(600, 440, 7, c.digitCount, c.value);
    std::string shown;
    // Starts at digitCount, one position beyond the leftmost digit, which is why the expected text
    // begins with a space.
    for (int i = c.digitCount; i >= 0; --i) shown += ShownDigit(600 - offsets[i], 440, 7);
    std::string expected = " " + c.shown;
    // A minus sign shows as 0.
    for (char& ch : expected)
      if (ch == '-') ch = '0';
    EXPECT_EQ(shown, expected) << c.value << " in " << c.digitCount << " digits";
  }
}

// A digit's eight strokes at size 7, in the order they are drawn: the segment
// and the line's ends as offsets from the digit's origin.
struct Stroke {
  int segment, x1, y1, x2, y2;
};
// Follows from p = 9: the lower bars start at 9, the middle bar lies on row 8 and the bottom one
// on row 17. Segment 6 appears twice because it is drawn twice, so a digit has eight strokes, not
// seven.
constexpr Stroke DigitStrokesAtSize7[] = {{1, 0, 0, 0, 7},  {5, 1, -1, 8, -1}, {3, 9, 0, 9, 7},
                                          {6, 1, 8, 8, 8},  {2, 0, 9, 0, 16},  {6, 1, 8, 8, 8},
                                          {4, 9, 9, 9, 16}, {7, 1, 17, 8, 17}};

TEST_F(WidgetsTest, NumberCallsEachDigitsSegmentsInTurn) {
  struct Case {
    int32_t digitCount, value;
    std::string shown;  // leftmost first
  };
  const Case cases[] = {{3, 305, "305"}, {4, 42, "0042"}, {3, -7, "007"}, {3, 12345, "123"},
                        {2, -45, "04"}};
  // Offsets from x of the digits at size 7, from the rightmost leftwards.
  const int offsets[] = {0, 15, 30, 46};
  for (const auto& c : cases) {
    Calls expected;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      // Digits are drawn from the left, so the first character takes the largest offset: for "305"
      // that is offsets[2] = 30, hence x = 270.
      const int x = 300 - offsets[c.shown.size() - 1 - i], y = 440;
      const std::string& colours = DigitPatterns[static_cast<std::size_t>(c.shown[i] - '0')];
      for (const Stroke& s : DigitStrokesAtSize7) {
        // Segments count from 1 and the string from 0. For a 3, "7700000", segment 1 gives "7",
        // which is unlit.
        expected.push_back("SetColor(" + colours.substr(static_cast<std::size_t>(s.segment - 1), 1) + ")");
        // At size 7 a segment is its centre line alone, drawn twice (once for each side).
        const std::string line = "Line(" + std::to_string(x + s.x1) + ", " + std::to_string(y + s.y1) +
                                 ", " + std::to_string(x + s.x2) + ", " + std::to_string(y + s.y2) + ")";
        expected.insert(expected.end(), 2, line);
      }
    }
    EXPECT_EQ(Recorded([&] { DrawNumber(300, 440, 7, c.digitCount, c.value); }), expected)
        << c.value << " in " << c.digitCount << " digits";
  }
}

// A digit's first two segments (1, vertical, and 5, horizontal): each its centre line
// twice, then size / 8 lines either side, one pixel shorter at both ends each.
TEST_F(WidgetsTest, SegmentCallsItsLinesFromTheCentreOutwards) {
  struct Case {
    int16_t size;
    Calls first, second;
  };
  // Side lines run for distances up to size / 8. At size 8 there is one on each side, cut from
  // 100..108 to 101..107. At -7 the division gives 0, so the centre line is still drawn, running
  // backwards to 93. At -8 it gives -1 and no line is drawn, though the colours are still set.
  const Case cases[] = {
      {8,
       {"Line(100, 100, 100, 108)", "Line(100, 100, 100, 108)", "Line(101, 101, 101, 107)",
        "Line(99, 101, 99, 107)"},
       {"Line(101, 99, 109, 99)", "Line(101, 99, 109, 99)", "Line(102, 98, 108, 98)",
        "Line(102, 100, 108, 100)"}},
      {-7, {"Line(100, 100, 100, 93)", "Line(100, 100, 100, 93)"},
       {"Line(101, 99, 94, 99)", "Line(101, 99, 94, 99)"}},
      {-8, {}, {}}};
  for (const auto& c : cases) {
    // Segment 1 of 4 is lit, segment 5 unlit.
    Calls expected = Joined(Joined({"SetColor(0)"}, c.first), Joined({"SetColor(7)"}, c.second));
    const Calls calls = Recorded([&] { DrawDigit(100, 100, c.size, 4); });
    ASSERT_GE(calls.size(), expected.size());
    // Compares just the start of the log, the first two segments; the digit's other strokes follow
    // in the same log.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
        << "size " << c.size;
    EXPECT_EQ(calls[expected.size()], "SetColor(0)") << "size " << c.size;  // segment 3 follows
  }
}

// Unlit segments are drawn in colour 7, not skipped, and that is what wipes out the old digit: the
// 1 paints over all the bars of the 8 without the field being cleared.
TEST_F(WidgetsTest, NumberRedrawnInPlaceLeavesOnlyTheNewDigit) {
  FillRedField();
  DrawNumber(100, 440, 7, 1, 1);
  DrawNumber(200, 440, 7, 1, 8);
  EXPECT_EQ(Graphics.Settings().colour, 0);  // segment 7 of 8 is lit
  DrawNumber(200, 440, 7, 1, 1);
  EXPECT_EQ(Graphics.Settings().colour, 7);  // segment 7 of 1 is unlit
  EXPECT_EQ(ShownDigit(200, 440, 7), '1');
  // The digit at 100 was drawn once on a clean field and serves as the model. The areas start 3
  // left of and 4 above the origins and include the red around the digits, so stray pixels there
  // would show as well.
  EXPECT_EQ(PixelsIn(197, 436, 212, 460), PixelsIn(97, 436, 112, 460));
}

TEST_F(WidgetsTest, BarThicknessFollowsSizeAndLineStyle) {
  struct Case {
    int size, thickness, width;
  };
  // With thin lines the width is 2 * (size / 8) + 1: 1 at size 7, 3 at size 8 and 5 at size 16.
  // The last case has no side lines, so its 3 comes from the line style alone.
  const Case cases[] = {{7, 1, 1}, {8, 1, 3}, {16, 1, 5}, {7, 3, 3}};
  for (const auto& c : cases) {
    FillRedField();
    Graphics.SetLineStyle(0, 0, c.thickness);
    const auto calls = Recorded([&] { DrawNumber(300, 400, c.size, 1, 8); });
    // A search that may match just at position 0 is a prefix test. No such call may occur, as the
    // caller's line thickness has to reach the bars.
    for (const auto& call : calls) EXPECT_EQ(call.rfind("SetLineStyle", 0), std::string::npos);
    EXPECT_EQ(DrawnRun(300, 400 + c.size / 2, true), c.width) << "size " << c.size;
    EXPECT_EQ(DrawnRun(300 + 1 + c.size / 2, 399, false), c.width) << "size " << c.size;
  }
}

// Each side line is one pixel shorter at both ends than the one inside it. The left bar of size 16
// spans rows 400 to 416 at its centre, so two columns out it spans 402 to 414, with red just
// beyond.
TEST_F(WidgetsTest, BarEndsAreCutAtFortyFiveDegrees) {
  FillRedField();
  DrawDigit(300, 400, 16, 8);
  for (const int column : {298, 302}) {
    EXPECT_EQ(Graphics.PixelAt(column, 401), Red) << column;
    EXPECT_EQ(Graphics.PixelAt(column, 402), 0) << column;
    EXPECT_EQ(Graphics.PixelAt(column, 414), 0) << column;
    EXPECT_EQ(Graphics.PixelAt(column, 415), Red) << column;
  }
}

TEST_F(WidgetsTest, NumberWithNoDigitsDrawsNothing) {
  // INT32_MIN is the edge where negating the count or taking one from it would overflow.
  for (const int32_t count : {0, -1, INT32_MIN}) {
    EXPECT_TRUE(Recorded([&] { DrawNumber(300, 400, 7, count, 123); }).empty()) << count;
  }
}

TEST_F(WidgetsTest, NumberPositionsUseThirtyTwoBitProducts) {
  // 199 * 20 * 11 = 43780 does not fit 16 bits: the leftmost digit lies at 10000 - 8756.
  const Calls calls = Recorded([] { DrawNumber(10000, 50, 20, 200, 0); });
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "SetColor(0)");
  EXPECT_EQ(calls[1], "Line(1244, 50, 1244, 70)");
}

TEST_F(WidgetsTest, DigitCountAboveTheTextLimitIsHeldTo255) {
  FillRedField();
  const Calls calls = Recorded([] { DrawNumber(600, 440, 7, 300, 42); });
  // Digits times strokes times calls for each stroke (one SetColor and, at size 7, two lines),
  // 6120 in all. Most lie left of the screen, the first at 600 - 3911 = -3311, but their calls are
  // made all the same.
  EXPECT_EQ(calls.size(), 255u * 8u * 3u);
  // The field is shortened at its left end: the value still ends at x, so 42 reads correctly from
  // the right with zeros before it.
  EXPECT_EQ(ShownDigit(600, 440, 7), '2');
  EXPECT_EQ(ShownDigit(585, 440, 7), '4');
  EXPECT_EQ(ShownDigit(570, 440, 7), '0');
}

// Values below the range show as 0 and values above it as 9; the digit is neither wrapped round
// nor left out.
TEST_F(WidgetsTest, DigitOutsideZeroToNineIsClamped) {
  FillRedField();
  DrawDigit(100, 400, 7, -3);
  DrawDigit(200, 400, 7, 12);
  EXPECT_EQ(ShownDigit(100, 400, 7), '0');
  EXPECT_EQ(ShownDigit(200, 400, 7), '9');
}

TEST_F(WidgetsTest, BannerCreditLineReplacesOnlyAnExactZero) {
  const auto line4Call = [](const std::string& line4) {
    const Calls calls = Recorded([&] { DrawMainBanner(line4, "", "off"); });
    // Index 11 is the credit line's place in BannerStart. at() throws if the banner made fewer
    // calls, where operator[] would read past the end.
    return calls.at(11);
  };
  EXPECT_EQ(line4Call("0"), "OutTextXY(320, 75, Von QX Computerprogramme)");
  EXPECT_EQ(line4Call("00"), "OutTextXY(320, 75, 00)");
  // The two spaces are one from the log's separator and one from the text itself, so the text is
  // neither trimmed nor read as a number.
  EXPECT_EQ(line4Call(" 0"), "OutTextXY(320, 75,  0)");
}

TEST_F(WidgetsTest, BannerFooterOnDrawsTheBlueBarTextAndThickFrame) {
  DrawMainBanner("0", "0", "on");
  // Kept to compare with the second banner below, where the default footer text is passed in full:
  // both must give the same picture.
  const auto withDefault = PixelsIn(0, 425, 639, 479);
  EXPECT_EQ(Graphics.PixelAt(10, 450), 1);
  EXPECT_TRUE(ColoursIn(8, 439, 632, 461).count(15));
  // The frame is drawn with thickness 3, so it covers its nominal line and one pixel on each side,
  // for example rows 434 to 436.
  for (const int d : {-1, 0, 1}) {
    EXPECT_EQ(Graphics.PixelAt(320, 435 + d), 8);
    EXPECT_EQ(Graphics.PixelAt(320, 465 + d), 8);
    EXPECT_EQ(Graphics.PixelAt(5 + d, 450), 8);
    EXPECT_EQ(Graphics.PixelAt(635 + d, 450), 8);
  }

  Graphics.ClearDevice();
  DrawMainBanner("0", "Q X - C O M P U T E R P R O G R A M M E", "on");
  EXPECT_EQ(PixelsIn(0, 425, 639, 479), withDefault);

  Graphics.ClearDevice();
  DrawMainBanner("0", "", "on");
  // An empty text is not replaced by the default: the bar is filled, but nothing white appears in
  // it.
  EXPECT_EQ(ColoursIn(8, 439, 632, 461), std::set<int>{1});
  EXPECT_EQ(Graphics.PixelAt(320, 465), 8);
}

// The red patch is drawn before the banner and lies inside the footer's frame. It would be painted
// over if this mode filled the bar as "on" does.
TEST_F(WidgetsTest, BannerFooterFrameOnlyKeepsWhatWasInside) {
  Graphics.SetFillStyle(1, Red);
  Graphics.Bar(100, 440, 200, 460);
  DrawMainBanner("0", "0", "anz");
  EXPECT_EQ(ColoursIn(100, 440, 200, 460), std::set<int>{Red});
  EXPECT_EQ(Graphics.PixelAt(10, 450), 0);
  EXPECT_EQ(Graphics.PixelAt(320, 435), 8);
  EXPECT_EQ(Graphics.PixelAt(635, 450), 8);
  EXPECT_EQ(Graphics.PixelAt(5, 450), 8);
}

TEST_F(WidgetsTest, BannerFooterModesAreComparedExactly) {
  // Wrong case and a trailing space count as different modes, and an unknown mode draws no footer,
  // just like "off".
  for (const char* mode : {"On", "off", "", "on ", "ANZ"}) {
    Graphics.ClearDevice();
    DrawMainBanner("0", "0", mode);
    // Starts at column 2 because the banner draws a white line down column 0 for the full height
    // of the screen.
    EXPECT_EQ(ColoursIn(2, 425, 639, 479), std::set<int>{0}) << '"' << mode << '"';
  }
}

// Changing the background changes how pixel value 0 is shown, not the pixels themselves. So both
// the untouched screen and a line drawn in colour 0 come out light green, even across the red bar,
// whose other rows stay red.
TEST_F(WidgetsTest, BannerTurnsColourZeroLightGreen) {
  DrawMainBanner("0", "", "off");
  EXPECT_EQ(Graphics.Settings().backColour, 10);
  Graphics.SetColor(0);
  Graphics.Line(100, 100, 540, 100);  // across the red bar
  const Frame frame = PC.Compose();
  EXPECT_EQ(ShownColour(frame, 320, 300), VgaColour(10));
  EXPECT_EQ(ShownColour(frame, 320, 100), VgaColour(10));
  EXPECT_EQ(ShownColour(frame, 320, 105), VgaColour(4));
  // Only the white top and left screen edges show; the dark ones are clipped away.
  EXPECT_EQ(ShownColour(frame, 639, 300), VgaColour(10));
  EXPECT_EQ(ShownColour(frame, 320, 479), VgaColour(10));
  EXPECT_EQ(ShownColour(frame, 0, 300), VgaColour(15));
}

TEST_F(WidgetsTest, MakerLogoPausesOneSecondOnBlue) {
  const uint64_t before = PC.Now();
  ShowMakerLogo();
  // Exactly 1000, with no allowance for the drawing itself.
  EXPECT_EQ(PC.Now() - before, 1000u);
  const Frame frame = PC.Compose();
  EXPECT_EQ(ShownColour(frame, 639, 479), VgaColour(1));
  // "QX" from its top left corner at (0, 1), light grey; the line below in light green.
  EXPECT_TRUE(ColoursIn(0, 1, 320, 200).count(7));
  EXPECT_TRUE(ColoursIn(270, 400, 639, 479).count(10));
  // Nothing green left of column 270 shows that the text begins there. The logo sets no
  // justification of its own, so its place depends on the setting in force when it is called, here
  // the one left by SetUp.
  EXPECT_FALSE(ColoursIn(0, 400, 269, 479).count(10));
}

}  // namespace
