/*
 * Checks how the command line becomes Settings and what the help says. Parse builds an argv from
 * strings and hands it to ParseOptions, which answers with Settings, or with nothing and an error
 * text. The replay tests write small scripts to disk: a recording's header must bring back its
 * settings and clock, a plain script must change nothing, and a damaged header must be refused.
 * The help tests search the text of UsageText, and the option names found there are looked up in
 * the man page and the README, so a new option in the help must be described in both.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"
#include "support/program_run.h"

namespace {

// Takes the arguments without the program's name and puts one in front, as a real argv has it. The
// list is taken by value because the argv built from it needs strings that may be written to.
std::optional<Settings> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "zwirbel");
  // These pointers lead into the strings of args, so args must not grow or change once the first
  // is taken.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // A real argv ends with a null pointer that argc does not count, which is why the count below
  // comes from args and not from argv.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), error);
}

// The defaults are what Settings must hold for options that were not given. Cases fill the fields
// in this order, so {"-h"} has to spell out scale 0 and headless false before its help = true.
struct FormCase {
  std::vector<std::string> args;
  std::string script, dataDir;
  int scale = 0;
  bool headless = false, help = false, version = false;
};

TEST(OptionsTest, ValuesAreTakenInEveryUsualForm) {
  // An option that needs a value takes the next word whatever it looks like: "--weird-name.zws"
  // becomes the script's path, not an unknown option. A long name may be cut short, as "--vers"
  // for --version, and a lone "--" after the options adds nothing.
  const FormCase cases[] = {
      {{"--scale=3"}, "", "", 3},
      {{"--scale", "3"}, "", "", 3},
      {{"--data-dir=/opt/fonts"}, "", "/opt/fonts"},
      {{"--data-dir", "/opt/fonts", "--scale=2"}, "", "/opt/fonts", 2},
      {{"--headless", "--script=-"}, "-", "", 0, true},
      {{"--headless", "--script", "-"}, "-", "", 0, true},
      {{"--script", "--weird-name.zws", "--headless"}, "--weird-name.zws", "", 0, true},
      {{"--headless", "--script", "a.zws", "--"}, "a.zws", "", 0, true},
      {{"-h"}, "", "", 0, false, true},
      {{"--help"}, "", "", 0, false, true},
      {{"-V"}, "", "", 0, false, false, true},
      {{"--vers"}, "", "", 0, false, false, true},
  };
  for (const FormCase& c : cases) {
    std::string error;
    std::optional<Settings> options = Parse(c.args, error);
    // Stops the test here, since the lines below read through options.
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    EXPECT_EQ(options->scriptPath, c.script) << c.args[0];
    EXPECT_EQ(options->dataDir, c.dataDir) << c.args[0];
    EXPECT_EQ(options->window.scale, c.scale) << c.args[0];
    EXPECT_EQ(options->headless, c.headless) << c.args[0];
    EXPECT_EQ(options->help, c.help) << c.args[0];
    EXPECT_EQ(options->version, c.version) << c.args[0];
  }
}

TEST(OptionsTest, WindowFlags) {
  struct FlagCase {
    std::vector<std::string> args;
    bool fills, fullscreen, pause = true;
  };
  // Filling is the default; --scale and --fit, its explicit name, each undo the other.
  const FlagCase cases[] = {
      {{}, true, false},
      {{"--fit"}, true, false},
      {{"--scale=2"}, false, false},
      {{"--fullscreen", "--fit", "--scale=2"}, false, true},
      {{"--scale=2", "--fi"}, true, false},
      {{"--no-pause"}, true, false, false},
      {{"--no-p", "--scale", "1"}, false, false, false},
  };
  // Of --fit and --scale the later one wins: after "--fit --scale=2" the window does not fill,
  // after "--scale=2 --fi" it does again. --fullscreen is independent of both and stays set.
  for (const FlagCase& c : cases) {
    std::string error;
    std::optional<Settings> options = Parse(c.args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->window.Fills(), c.fills) << c.args.size();
    EXPECT_EQ(options->window.fullscreen, c.fullscreen) << c.args.size();
    EXPECT_EQ(options->window.pause, c.pause) << c.args.size();
  }
}

TEST(OptionsTest, ClockInBothFormsAndParsingTwiceStartsAfresh) {
  // The second round repeats the first word for word. A parser that kept its place in argv from
  // one call to the next would go wrong here.
  for (int round = 0; round < 2; ++round) {
    std::string error;
    std::optional<Settings> joined =
        Parse({"--headless", "--script=a", "--clock=2026-04-30 22:01:02"}, error);
    ASSERT_TRUE(joined && joined->clock) << error;
    EXPECT_EQ(joined->clock->day, 30);
    EXPECT_EQ(joined->clock->second, 2);
    std::optional<Settings> apart =
        Parse({"--headless", "--clock", "2028-02-29 00:00:00", "--script", "a"}, error);
    ASSERT_TRUE(apart && apart->clock) << error;
    EXPECT_EQ(apart->clock->year, 2028);
  }
}

TEST(OptionsTest, ClockTakesExactlyTheFormAndARealDate) {
  struct ClockCase {
    std::string text;
    bool taken;
  };
  // The years 1980 to 2099 are taken, both ends included, so 2100-02-28 is refused although it is
  // a real date. 2000 is a leap year, being divisible by 400. Some refused texts, such as
  // "+026-01-01 12:00:00" and "12:0-1:00", have the right length and would pass a number reader
  // that accepts signs, so each place must hold a digit.
  const ClockCase cases[] = {
      {"2026-04-30 22:01:02", true},  {"2028-02-29 23:59:59", true},
      {"2000-02-29 00:00:00", true},  {"1980-01-01 00:00:00", true},
      {"2099-12-31 23:59:59", true},  {"1900-02-29 00:00:00", false},
      {"2026-02-29 12:00:00", false}, {"2100-02-28 12:00:00", false},
      {"1979-12-31 23:59:59", false}, {"2026-04-31 12:00:00", false},
      {"2026-13-01 12:00:00", false}, {"2026-00-10 12:00:00", false},
      {"2026-01-00 12:00:00", false}, {"2026-01-01 24:00:00", false},
      {"2026-01-01 12:60:00", false}, {"2026-01-01 12:00:60", false},
      {"2026-1-01 12:00:00", false},  {"2026-01-1 12:00:00", false},
      {"2026-01-01 2:00:00", false},  {"2026-01-01 12:00", false},
      {" 2026-01-01 12:00:00", false}, {"2026-01-01 12:00:00 ", false},
      {"2026-01-01  12:00:00", false}, {"2026-01-01T12:00:00", false},
      {"+026-01-01 12:00:00", false}, {"2026-01-01 12:0-1:00", false},
      {"2026/01/01 12:00:00", false}, {"2026-01-01 12:00:00x", false},
  };
  for (const ClockCase& c : cases) {
    std::string error;
    std::optional<Settings> options = Parse({"--headless", "--script=a", "--clock", c.text}, error);
    EXPECT_EQ(options.has_value(), c.taken) << c.text;
    // A refusal must also name the option at fault, so that the player knows which one to correct.
    if (!c.taken) {
      EXPECT_NE(error.find("--clock"), std::string::npos) << c.text;
      continue;
    }
    // A date refused by mistake was already reported above; going on would read an empty optional.
    if (!options) continue;
    // Writing the clock back in the form it was given in checks all six fields at once: a swapped
    // month and day would show as a different text.
    const std::string shown = [&] {
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", options->clock->year,
                    options->clock->month, options->clock->day, options->clock->hour,
                    options->clock->minute, options->clock->second);
      return std::string(text);
    }();
    EXPECT_EQ(shown, c.text);
  }
}

std::string WrittenFile(const std::string& name, const std::string& text) {
  const std::string path = MakeTempDir() + "/" + name;
  // The stream is a temporary, closed at the end of this statement, so the text is completely
  // written before anyone opens the path.
  std::ofstream(path) << text;
  return path;
}

TEST(ReplayTest, ARecordingIsReplayedWithTheSettingsItsHeaderWasWrittenFrom) {
  const LocalDateTime start{2026, 1, 31, 6, 23, 58, 7, 0};
  // Both values are tried, so that the setting is seen to come from the header and not from a
  // default.
  for (const bool noMouse : {false, true}) {
    Settings recorded;
    recorded.noMouse = noMouse;
    const std::string path = WrittenFile("session.zws", RecordingHeader(recorded, start) + "wait 5\nclose\n");
    // Headless or in the window, as the command line says.
    for (const bool headless : {true, false}) {
      // The command line of the replay names no mouse option and no clock; both must come out of
      // the file. --clip is not in the header and must be kept beside --replay.
      std::vector<std::string> args = {"--replay", path, "--clip", "x.gif"};
      if (headless) args.insert(args.begin(), "--headless");
      std::string error;
      const std::optional<Settings> replay = Parse(args, error);
      ASSERT_TRUE(replay) << error;
      EXPECT_EQ(replay->headless, headless);
      EXPECT_EQ(replay->scriptPath, path);
      EXPECT_EQ(replay->clipPath, "x.gif");
      EXPECT_EQ(replay->noMouse, noMouse);
      ASSERT_TRUE(replay->clock);
      // Writing a header from what was read and comparing it with the first one covers everything
      // a header records. It also shows that the script's path, the clip and headless leave the
      // header unchanged, as these differ between the two Settings.
      EXPECT_EQ(RecordingHeader(*replay, *replay->clock), RecordingHeader(recorded, start));
    }
  }
}

TEST(ReplayTest, AScriptThatIsNoRecordingPlaysAsItIs) {
  // The third text has a comment that looks like a replay line, but its first line is not that of
  // a recording, so its --no-mouse must not be obeyed.
  for (const std::string text : {"", "wait 5\nclose\n", "# a script\n#   zwirbel --no-mouse\nclose\n"}) {
    const std::string path = WrittenFile("plain.zws", text);
    std::string error;
    const std::optional<Settings> replay = Parse({"--headless", "--replay", path}, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->scriptPath, path);
    EXPECT_FALSE(replay->clock);
    EXPECT_FALSE(replay->noMouse);
  }
}

TEST(ReplayTest, ARecordingWhoseFirstLinesDoNotSayHowToReplayItIsRefused) {
  // A header is a first line followed by the replay line, which ends in "--script FILE". The cases
  // below are cut from a real header, so they stay close to what the program writes.
  const std::string header = RecordingHeader(Settings{}, LocalDateTime{2026, 3, 16, 1, 12, 0, 0, 0});
  // The cuts count characters: size() - 6 drops " FILE" and the line end, and find("--clock") + 9
  // keeps the 7 characters of the option, a space and the opening quote, so that 30 February lands
  // where the date was.
  const std::string cases[] = {
      header.substr(0, header.find('\n') + 1),        // no replay line
      header.substr(0, header.find('\n') + 1) + "wait 5\n",
      header.substr(0, header.size() - 6) + "\n",     // "--script" without its value
      header.substr(0, header.find('"')) + "\"2026-03-16 12:00:00 --script FILE\n",  // open quote
      header.substr(0, header.find("--script")) + "--replay FILE\n",
      header.substr(0, header.find("--script")) + "--colour FILE\n",
      header.substr(0, header.find("--clock") + 9) + "2026-02-30 12:00:00\" --script FILE\n",
  };
  for (const std::string& text : cases) {
    std::string error;
    const std::string path = WrittenFile("bad.zws", text);
    EXPECT_FALSE(Parse({"--replay", path}, error)) << text;
    EXPECT_NE(error.find("option '--replay' cannot tell how to replay " + path + " from its first lines"),
              std::string::npos) << error;
  }
  std::string error;
  // A folder, a missing file and a second script each have an error of their own, so the player is
  // not told about first lines when the cause is another.
  EXPECT_FALSE(Parse({"--replay", MakeTempDir()}, error));
  EXPECT_NE(error.find("needs a script file"), std::string::npos) << error;
  EXPECT_FALSE(Parse({"--replay", MakeTempDir() + "/none.zws"}, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  const std::string good = WrittenFile("good.zws", header);
  EXPECT_FALSE(Parse({"--replay", good, "--script", good + ".2"}, error));
  EXPECT_NE(error.find("option '--replay' goes without --script"), std::string::npos) << error;
  // The same header, unchanged and with no script lines after it, is accepted. The refusals above
  // are therefore due to what was changed in it.
  EXPECT_TRUE(Parse({"--replay", good}, error)) << error;
}

TEST(OptionsTest, HelpListsEveryOptionWithItsShortForm) {
  const std::string usage = UsageText(false);
  for (const char* form : {"--headless", "--script FILE", "--replay FILE", "--clock", "--data-dir DIR", "--no-mouse",
                           "--scale N", "--speed N", "--fit", "--fullscreen", "--no-pause", "-h, --help", "-V, --version"}) {
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  }
}

// Neither --headless nor --replay is given here: a plain --script played in the window takes both
// options too.
TEST(OptionsTest, AReplayInTheWindowTakesItsSpeedAndItsClock) {
  std::string error;
  const std::optional<Settings> options =
      Parse({"--speed=8", "--clock", "2026-04-30 22:01:02", "--script", "a.zws"}, error);
  ASSERT_TRUE(options && options->clock) << error;
  EXPECT_EQ(options->speed, 8);
  EXPECT_EQ(options->clock->hour, 22);
}

// The help ends with the game's keys and where the full manual is: the man page
// once installed, the README in a build.
TEST(OptionsTest, HelpEndsWithTheGamesKeysAndTheManual) {
  for (const bool installed : {false, true}) {
    const std::string usage = UsageText(installed);
    // Looks for the last such heading and steps over its two line ends, so that the text searched
    // starts at "The game: " and a key named among the options above does not count.
    const std::size_t keys = usage.rfind("\n\nThe game: ");
    ASSERT_NE(keys, std::string::npos) << usage;
    const std::string end = usage.substr(keys + 2);
    for (const char* key : {"arrow keys", "Home, PgUp, End and PgDn", "keypad", "Enter", "F10", "mouse"}) {
      EXPECT_NE(end.find(key), std::string::npos) << key;
    }
    EXPECT_TRUE(end.ends_with(installed ? "The full manual: man 6 zwirbel\n"
                                        : "The full manual: README.md in the source tree (installed: man 6 zwirbel).\n"))
        << end;
  }
}

TEST(OptionsTest, HelpNamesTheWindowsScreenshotAndReplayKeys) {
  const std::string usage = UsageText(false);
  for (const char* key : {"PrintScreen", "F12", "Alt+Enter", "Space pauses", "1, 2, 4 and 8"}) EXPECT_NE(usage.find(key), std::string::npos) << key;
}

// A file that cannot be opened gives an empty text and no error, so callers must check for that.
std::string FileText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every option the program takes, as the help shows it ("--name").
std::vector<std::string> LongOptionsOfTheHelp() {
  std::vector<std::string> names;
  std::istringstream usage(UsageText(false));
  for (std::string line; std::getline(usage, line);) {
    const std::size_t first = line.find_first_not_of(' ');
    const std::size_t start = line.find("--");
    // Only lines that begin with a dash list an option; this leaves out descriptions that merely
    // mention one. In "-h, --help" the line begins with the short form, and the name is taken from
    // the first double dash.
    if (first == std::string::npos || line[first] != '-' || start == std::string::npos) continue;
    // The name ends at a blank or "=": in "  --script FILE" it starts at 2, the blank is at 10,
    // and 8 characters are taken. If the name ends the line, nothing is found and the huge length
    // makes substr take the rest.
    names.push_back(line.substr(start, line.find_first_of(" =", start) - start));
  }
  return names;
}

TEST(OptionsTest, ManPageAndReadmeDescribeEveryOption) {
  const std::vector<std::string> names = LongOptionsOfTheHelp();
  // If the layout of the help changed and no names were found, the loop below would pass without
  // checking anything.
  ASSERT_GE(names.size(), 2u);
  const std::string manPage = FileText(std::string(ZWIRBEL_SOURCE_DIR) + "/docs/zwirbel.6.scd");
  const std::string readme = FileText(std::string(ZWIRBEL_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(manPage.empty());
  ASSERT_FALSE(readme.empty());
  for (const std::string& name : names) {
    // The man page's source sets names in bold between stars, and the closing star keeps a longer
    // name from standing in for a shorter one. In the README a value may follow inside the
    // backticks, so only the opening one is looked for.
    EXPECT_NE(manPage.find("*" + name + "*"), std::string::npos) << name << " in the man page";
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " in the README";
  }
}

}  // namespace
