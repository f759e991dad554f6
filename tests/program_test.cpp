// The whole program from the start-up text to the farewell, headless.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/expected_screens.h"
#include "support/program_run.h"

namespace {

// Pixels of a screenshot that differ from a picture, and whether all of them lie in a box.
struct Difference {
  int pixels = 0;
  bool allInside = true;
};

class ProgramTest : public ScreenTest {
 protected:
  static Difference DifferenceFrom(const Image& shot, const Frame& expected, int x1, int y1,
                                   int x2, int y2);
};

Difference ProgramTest::DifferenceFrom(const Image& shot, const Frame& expected, int x1, int y1,
                                       int x2, int y2) {
  Difference difference;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) == ShownColour(expected, x, y)) continue;
      ++difference.pixels;
      if (x < x1 || x > x2 || y < y1 || y > y2) difference.allInside = false;
    }
  return difference;
}

int PixelsOfColour(const Image& shot, uint32_t colour) {
  int count = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) count += shot.At(x, y) == colour;
  return count;
}

TEST_F(ProgramTest, RunsFromTheLogoThroughTheNameAndTheMainMenuToTheFarewell) {
  ProgramResult run = RunFromNoon(
      "wait 2500\nscreenshot logo.png\nkey Enter\n"
      "wait 300\nscreenshot name.png\ntype Anna\nwait 300\nscreenshot typed.png\nkey Enter\n"
      "wait 500\nscreenshot menu.png\n" +
      ScriptEnd);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Anna"));
  Image logo = ReadPng(run.dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  EXPECT_GT(PixelsOfColour(logo, 0xAAAAAA), 1000);  // "QX"
  EXPECT_GT(PixelsOfColour(logo, 0x55FF55), 100);   // "Computerprogramme"
  const Frame nameEntry = NameEntryScreen();
  EXPECT_TRUE(Shows(run, "name.png", nameEntry));
  // The name is echoed from column 30, row 16 of the text grid: pixels (232, 240) on.
  Image typed = ReadPng(run.dir + "/typed.png");
  ASSERT_TRUE(typed.Valid());
  Difference echo = DifferenceFrom(typed, nameEntry, 232, 240, 232 + 4 * 8 - 1, 255);
  EXPECT_GT(echo.pixels, 20);
  EXPECT_TRUE(echo.allInside);
  // The pointer stands where the driver's reset put it, in the middle of the screen.
  EXPECT_TRUE(Shows(run, "menu.png", MainScreen(PointerAt{320, 240})));
}

TEST_F(ProgramTest, ReportsTheTimePlayedAcrossTheEndOfAMonth) {
  // 25 hours 30 minutes in the main menu, from 22:00 on the last day of January.
  ProgramResult run = RunHeadless(ScriptToMainMenu("Anna") + "wait 91800000\n" + ScriptEnd,
                                  {"--clock", "2026-01-31 22:00:00"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("1 Tage, 1 Stunden und 30 Minuten", "Anna"));
}

TEST_F(ProgramTest, WithoutAMouseDriverReachesTheLogoWaitAndTheNameEntry) {
  ProgramResult run = RunFromNoon(
      "wait 2500\nscreenshot logo.png\nkey Enter\nwait 300\nscreenshot name.png\n"
      "type Anna\nkey Enter\nwait 500\nscreenshot menu.png\nclose\n",
      {"--no-mouse"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Image logo = ReadPng(run.dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  EXPECT_GT(PixelsOfColour(logo, 0xAAAAAA), 1000);
  EXPECT_TRUE(Shows(run, "name.png", NameEntryScreen()));
  // The main menu is up, with no pointer shown.
  EXPECT_TRUE(Shows(run, "menu.png", MainScreen(std::nullopt)));
}

TEST_F(ProgramTest, TheTourDemoRunsThroughEveryScreenAndWinsALevel) {
  ProgramResult run = RunZwirbel({"--headless", "--script",
                                  std::string(ZWIRBEL_SOURCE_DIR) + "/demos/tour.zws", "--clock",
                                  "2026-03-16 12:00:00"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Berta"));
  EXPECT_TRUE(Shows(run, "tour/12-level-2.png", PlayScreen(2, 5, {320, 400})));
  // Every picture exactly as the program has always drawn it: TourOutputsAreThoseKept
  // (tests/support/tour_outputs.sh) checks them against tests/tour.sha256.
}

}  // namespace
