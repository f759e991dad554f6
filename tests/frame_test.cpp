/*
 * Checks one time calculation directly and the rest by running the whole program, then judging its
 * exit code, both output streams and the pictures it wrote. The exit codes form one scheme: 0 for
 * a finished run, 1 when graphics cannot start, 2 for a bad command line or script, 3 when the
 * script ends too early. Scripted keys, clicks and waits stand in for a player, and screenshots
 * are read back from the folder the run reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/frame.h"
#include "support/program_run.h"

namespace {

// The casts are required because brace initialization rejects narrowing an int variable to
// uint16_t. The last member of each part stays 0 in all cases.
ClockReading At(int year, int month, int day, int hour, int minute, int second = 0) {
  auto u = [](int v) { return static_cast<uint16_t>(v); };
  return ClockReading{ClockDate{u(year), u(month), u(day), 0}, ClockTime{u(hour), u(minute), u(second), 0}};
}

struct ElapsedCase {
  ClockReading start, end;
  long days, hours, minutes;
};

TEST(FrameTest, ElapsedPlayTimeCountsFullDatesToTheMinute) {
  // Seconds are dropped from both readings before subtracting, not from the difference: 23:59:59
  // to 00:01:00 is 61 seconds but counts as 2 minutes, while 10:40:01 to 10:40:59 counts as 0. The
  // 2028 row crosses a leap day, so February 28 to March 1 is 2 days.
  const ElapsedCase cases[] = {
      {At(2026, 5, 4, 23, 50), At(2026, 5, 5, 0, 10), 0, 0, 20},
      {At(2026, 5, 4, 10, 40), At(2026, 5, 4, 12, 5), 0, 1, 25},
      {At(2026, 4, 30, 22, 0), At(2026, 5, 1, 23, 30), 1, 1, 30},
      {At(2026, 5, 4, 10, 40, 1), At(2026, 5, 4, 10, 40, 59), 0, 0, 0},
      {At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 1, 0), 0, 0, 2},
      {At(2028, 2, 28, 12, 0), At(2028, 3, 1, 12, 0), 2, 0, 0},
      {At(2026, 5, 4, 12, 0), At(2026, 5, 4, 11, 0), 0, 0, 0},  // clock set back
      {At(2026, 5, 4, 12, 0), At(2026, 6, 4, 13, 1), 31, 1, 1},
  };
  for (const ElapsedCase& c : cases) {
    PlayTime played = ElapsedPlayTime(c.start, c.end);
    EXPECT_EQ(played.days, c.days);
    EXPECT_EQ(played.hours, c.hours);
    EXPECT_EQ(played.minutes, c.minutes);
  }
}

struct CommandLineCase {
  std::vector<std::string> args;
  std::string named;  // what the line on stderr names
};

TEST(FrameTest, BadCommandLinesExitWithCodeTwo) {
  // Long options may be shortened, but "--sc" fits both "--script" and "--scale". An empty value
  // after "=" counts as missing, and "--" ends the options, so "--fullscreen" after it is a plain
  // argument.
  const CommandLineCase cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"--script"}, "'--script'"},
      {{"--headless"}, "'--headless'"},
      {{"--headless", "--script", "x.zws", "--clock", "tomorrow"}, "'--clock'"},
      {{"--clock", "2026-01-01 10:00:00"}, "'--clock'"},
      {{"--scale", "0"}, "'--scale'"},
      {{"--scale="}, "option '--scale' needs a value"},
      {{"--bogus=3"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--headless=yes"}, "option '--headless' takes no value"},
      {{"--sc=2"}, "ambiguous option '--sc'"},
      {{"game.zws"}, "unexpected argument 'game.zws'"},
      {{"--scale=2", "--", "--fullscreen"}, "unexpected argument '--fullscreen'"},
  };
  for (const CommandLineCase& c : cases) {
    ProgramResult run = RunZwirbel(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    // The first newline must be the last character. Empty output would pass too, because size() -
    // 1 then wraps to npos; the two searches above rule that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(FrameTest, BadScriptsExitWithCodeTwoNamingFileAndLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"wait 10\njump 3\n", "test.zws:2: unknown command 'jump'"},
      {"# fine\n\nkey Hyper\n", "test.zws:3: unknown key 'Hyper'"},
      {"wait soon\n", "test.zws:1: wait needs a number of milliseconds"},
      {"click 10\n", "test.zws:1: click needs X Y [BUTTON]"},
      {"press thumb\n", "test.zws:1: press needs a button"},
  };
  for (const auto& [script, reason] : cases) {
    ProgramResult run = RunHeadless(script);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    // The first script has a valid line before the bad one, yet nothing is printed: the script is
    // checked before the program starts its output.
    EXPECT_EQ(run.out, "");
  }
  ProgramResult missing = RunZwirbel({"--headless", "--script", "/nonexistent/x.zws"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("/nonexistent/x.zws: cannot be read"), std::string::npos);
}

TEST(FrameTest, HelpAndVersion) {
  const std::pair<std::string, std::string> cases[] = {
      {"--help", "--headless"}, {"-h", "--headless"}, {"--version", "1.0 Beta"}, {"-V", "1.0 Beta"}};
  for (const auto& [option, shown] : cases) {
    ProgramResult run = RunZwirbel({option});
    EXPECT_EQ(run.exitCode, 0) << option;
    EXPECT_NE(run.out.find(shown), std::string::npos) << option;
    EXPECT_EQ(run.err, "") << option;
    // With standard output closed the run cannot claim success.
    ProgramResult closed = RunZwirbel({option}, "", true);
    EXPECT_NE(closed.exitCode, 0) << option;
    EXPECT_NE(closed.err.find("standard output"), std::string::npos) << closed.err;
  }
}

TEST(FrameTest, ScriptFromStandardInput) {
  // The arguments after the options keep standard output open (false) and supply the text for
  // standard input, which "-" selects as the script.
  ProgramResult run = RunZwirbel({"--headless", "--script", "-"}, "",  false,
                                 "wait 2100\nscreenshot logo.png\nkey Enter\ntype Anna\n"
                                 "key Enter\nwait 300\nclick 320 455\nkey Enter\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Die Rorudivu hofft Anna bald wieder zu sehen."), std::string::npos);
  Image logo = ReadPng(run.dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  EXPECT_EQ(logo.At(639, 479), 0x0000AAu);  // the blue background of the maker logo

  // The joined form "--script=-" must also read standard input, and errors then name that source
  // in place of a file.
  ProgramResult bad = RunZwirbel({"--headless", "--script=-"}, "", false, "wait 10\njump 3\n");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("standard input:2: unknown command 'jump'"), std::string::npos) << bad.err;
}

TEST(FrameTest, ScriptEndingWhileTheProgramWaitsExitsWithCodeThree) {
  ProgramResult run = RunHeadless("wait 500\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("script"), std::string::npos);
  EXPECT_EQ(run.out,
            "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n");
}

TEST(FrameTest, NoDisplayFailsGraphicsWithExitCodeOne) {
  // Copied before unsetenv, which may invalidate the pointer from getenv. An empty string here
  // means there is nothing to restore.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ProgramResult run = RunZwirbel({});
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n"
            "BGI Error: Graphics not initialized (use InitGraph)\n");
  EXPECT_NE(run.err.find("graphics"), std::string::npos) << run.err;
}

TEST(FrameTest, WholeRunPrintsTheFarewellAndTakesScreenshotsOfBothModes) {
  // The waits add up, so the first picture is taken at 900 ms and the second at 2100 ms. The fixed
  // clock starts on a full minute, and with 2.4 seconds of waits the play time stays at 0 minutes;
  // a start just before a minute's end could give 1.
  ProgramResult run = RunHeadless(
      "wait 900\nscreenshot shots/text.png\n"
      "wait 1200\nscreenshot shots/logo.png\nkey Enter\n"
      "type Anna\nkey Enter\n"
      "wait 300\nclick 320 455\nkey Enter\n",
      {"--clock", "2026-04-30 22:00:00"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "Zwirbel Version 1.0 Beta (Deutsche Version)\n"
            "Von QX Computerprogramme\n"
            "Sie haben 0 Tage, 0 Stunden und 0 Minuten gespielt!\n"
            "Die Rorudivu hofft Anna bald wieder zu sehen.\n");
  Image text = ReadPng(run.dir + "/shots/text.png");
  ASSERT_TRUE(text.Valid());
  EXPECT_EQ(text.width, 640);
  EXPECT_EQ(text.height, 400);
  // "Zwirbel" in light grey at the top left of the text screen.
  int grey = 0;
  // Seven letters, each 8 pixels wide and 16 high, fill this 56 by 16 block. The limit of 40 out
  // of 896 pixels is loose, so exact letter shapes do not matter.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 56; ++x) grey += text.At(x, y) == 0xAAAAAA;
  EXPECT_GT(grey, 40);
  Image logo = ReadPng(run.dir + "/shots/logo.png");
  ASSERT_TRUE(logo.Valid());
  // The text picture is 400 high and this one 480, so a screenshot follows the current screen
  // mode.
  EXPECT_EQ(logo.height, 480);
  EXPECT_EQ(logo.At(639, 479), 0x0000AAu);  // the blue background of the maker logo
}

}  // namespace
