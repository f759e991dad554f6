/*
 * Turns argv into a Settings value by way of one table, whose rows hold an option's name, help
 * text and the function that applies it. ParseOptions derives getopt_long's tables from those
 * rows, maps a returned code back to its row and lets the row write into Settings or give a reason
 * for refusal; checks between options follow once argv is used up. UsageText prints the same rows.
 * RecordingHeader writes the two opening lines of a recording, and ApplyReplayLine reads them back
 * through the same table, so the two have to change together.
 */
#include "shell/options.h"

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <iterator>
#include <vector>

namespace {

// The options a recording's replay line names, each spelled here once.
constexpr char HeadlessOption[] = "headless", ScriptOption[] = "script", ClockOption[] = "clock",
               NoMouseOption[] = "no-mouse", ReplayOption[] = "replay";

// What the first lines of a recording begin with; the second tells how to replay it.
constexpr std::string_view RecordingMark = "# Zwirbel ";
// ApplyReplayLine matches this exactly, blanks included, and cuts it off before splitting the
// words; with another spelling here, recordings already written would be refused by --replay.
constexpr std::string_view ReplayLineStart = "#   zwirbel ";

// Exactly "YYYY-MM-DD HH:MM:SS", a real date of the DOS clock's years (1980 to 2099).
std::optional<LocalDateTime> ParseClock(const std::string& text) {
  // A '0' here stands for any digit, every other character for itself. The length is compared
  // first, so the loop and the fixed offsets further down stay inside the text.
  constexpr std::string_view Form = "0000-00-00 00:00:00";
  if (text.size() != Form.size()) return std::nullopt;
  for (std::size_t i = 0; i < Form.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (Form[i] == '0' ? !digit : text[i] != Form[i]) return std::nullopt;
  }
  // Cannot fail at the places it is used: the form check has left only digits there, at most four
  // of them.
  auto number = [&text](std::size_t at, std::size_t digits) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + digits, value);
    return value;
  };
  LocalDateTime clock;
  clock.year = number(0, 4);
  clock.month = number(5, 2);
  clock.day = number(8, 2);
  clock.hour = number(11, 2);
  clock.minute = number(14, 2);
  clock.second = number(17, 2);
  // ok() knows the lengths of months and leap years: 2023-02-29 is refused, 2024-02-29 passes. It
  // says nothing of the time of day, so hour, minute and second are compared by hand.
  const std::chrono::year_month_day date{std::chrono::year{clock.year},
                                         std::chrono::month{static_cast<unsigned>(clock.month)},
                                         std::chrono::day{static_cast<unsigned>(clock.day)}};
  if (!date.ok() || clock.year < 1980 || clock.year > 2099 || clock.hour > 23 ||
      clock.minute > 59 || clock.second > 59) {
    return std::nullopt;
  }
  return clock;
}

// The number must use up the whole text: "4x" stops before the end, and "", " 4" and "+4" do not
// parse at all. Out of 1 to 16 is refused too.
std::optional<int> ParseScale(const std::string& text) {
  int scale = 0;
  auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (bad != std::errc{} || end != text.data() + text.size() || scale < 1 || scale > 16) {
    return std::nullopt;
  }
  return scale;
}

// The zero padding gives the 19 characters in the fixed places that ParseClock demands, so a clock
// written into a recording can be read back.
std::string ClockText(const LocalDateTime& clock) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", clock.year, clock.month,
                clock.day, clock.hour, clock.minute, clock.second);
  return text;
}

// Compares as text, so "02" or "+2" is no speed. 0 is free to mean a bad value because no speed is
// 0.
int ParseSpeed(const std::string& text) {
  for (const int speed : {1, 2, 4, 8}) {
    if (text == std::to_string(speed)) return speed;
  }
  return 0;
}

// A clip file is named as what it holds (.gif, any case); a device or a pipe takes it as it is.
bool NamesAGif(const std::string& path) {
  struct stat existing {};
  const bool special = ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
  // The length test keeps the step back of four characters inside the string, and refuses a bare
  // ".gif" with no name before it.
  return special || (path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".gif") == 0);
}

// An option: takes its value (if it has one) into Settings; gives the reason it is
// bad, or nothing.
using ApplyOption = std::string (*)(const std::string& value, Settings& settings);

// Declared ahead because the two need each other: the table's replay row calls it, and it looks up
// rows in the table.
std::string ApplyReplayLine(const std::string& path, Settings& settings);

struct OptionRow {
  const char* name;
  char shortName;       // 0: long form only
  const char* value;    // the value's placeholder in the help; nullptr: takes none
  const char* help;
  ApplyOption apply;
};

// Rows are applied in the order of the command line, so the later of two that set the same field
// wins: --scale 3 --fit ends with scale 0. The order of the rows is that of the help, and a row's
// index makes its getopt code.
const OptionRow OptionTable[] = {
    {HeadlessOption, 0, nullptr, "no window; input from the script (needs --script)",
     [](const std::string&, Settings& o) { o.headless = true; return std::string(); }},
    {ScriptOption, 0, "FILE", "play the input of FILE into the program ('-': standard input)",
     [](const std::string& value, Settings& o) { o.scriptPath = value; return std::string(); }},
    {"record", 0, "FILE", "write the session's input to FILE as a script that replays it",
     [](const std::string& value, Settings& o) { o.recordPath = value; return std::string(); }},
    {"clip", 0, "FILE.gif", "write everything the player sees to FILE.gif as an animated GIF",
     [](const std::string& value, Settings& o) {
       o.clipPath = value;
       return std::string(NamesAGif(value) ? "" : "needs a file name ending in .gif");
     }},
    {ClockOption, 0, "\"YYYY-MM-DD HH:MM:SS\"", "headless or a --script: the local date and time at start",
     [](const std::string& value, Settings& o) {
       o.clock = ParseClock(value);
       return std::string(o.clock ? "" : "needs \"YYYY-MM-DD HH:MM:SS\"");
     }},
    {ReplayOption, 0, "FILE", "as --script, with the clock and mouse FILE was recorded with",
     [](const std::string& value, Settings& o) { return ApplyReplayLine(value, o); }},
    {"data-dir", 0, "DIR", "look for the font files in DIR first",
     [](const std::string& value, Settings& o) { o.dataDir = value; return std::string(); }},
    {NoMouseOption, 0, nullptr, "behave as if no mouse driver were installed",
     [](const std::string&, Settings& o) { o.noMouse = true; return std::string(); }},
    {"scale", 0, "N", "window: show each pixel as N x N pixels, not filling the window",
     [](const std::string& value, Settings& o) {
       std::optional<int> scale = ParseScale(value);
       // 0 is also what --fit sets, but a bad number never passes for it: the reason returned next
       // ends the parse.
       o.window.scale = scale.value_or(0);
       return std::string(scale ? "" : "needs a whole number from 1 to 16");
     }},
    {"fit", 0, nullptr, "window: fill the window at 4:3 with sharp pixels (the default)",
     [](const std::string&, Settings& o) { o.window.scale = 0; return std::string(); }},
    {"fullscreen", 0, nullptr, "window: start in full screen (Alt+Enter toggles)",
     [](const std::string&, Settings& o) { o.window.fullscreen = true; return std::string(); }},
    {"speed", 0, "N", "window: play the --script at N times its pace (1, 2, 4 or 8)",
     [](const std::string& value, Settings& o) {
       o.speed = ParseSpeed(value);
       return std::string(o.speed ? "" : "needs 1, 2, 4 or 8");
     }},
    {"no-pause", 0, nullptr, "window: keep running while the window is minimized or away",
     [](const std::string&, Settings& o) { o.window.pause = false; return std::string(); }},
    {"help", 'h', nullptr, "show this help and exit",
     [](const std::string&, Settings& o) { o.help = true; return std::string(); }},
    {"version", 'V', nullptr, "show the version and exit",
     [](const std::string&, Settings& o) { o.version = true; return std::string(); }},
};

// Takes whole names only, without the dashes; the abbreviations getopt_long accepts on the command
// line do not count in a replay line.
const OptionRow* RowNamed(std::string_view name) {
  for (const OptionRow& row : OptionTable) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// The words of a replay line after the program's name: apart at blanks, a word in
// double quotes with its blanks.
std::vector<std::string> WordsOf(std::string_view line) {
  std::vector<std::string> words;
  // For example, --clock "2024-05-01 10:00:00" --script FILE gives four words, the second being
  // the date and time without its quotes.
  for (std::size_t at = line.find_first_not_of(' '); at != std::string_view::npos;
       at = line.find_first_not_of(' ', at)) {
    const bool quoted = line[at] == '"';
    const std::size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
    // An unclosed quote gives no words at all, which the caller refuses just as it does an empty
    // line.
    if (quoted && end == std::string_view::npos) return {};
    // `quoted` counts as 1 here: it skips the opening quote and shortens the length by it. Below,
    // it steps over the closing one.
    words.emplace_back(line.substr(at + quoted, (end == std::string_view::npos ? line.size() : end) - at - quoted));
    at = end == std::string_view::npos ? line.size() : end + quoted;
  }
  return words;
}

// --replay FILE: FILE as the script, with the settings that a recording's first lines
// name (its clock, its mouse); where it plays, headless or in the window, is the command
// line's own. A script that is no recording has none to give.
std::string ApplyReplayLine(const std::string& path, Settings& settings) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return "cannot read " + path + " (" + std::strerror(errno) + ")";
  // The head is read here through a stream of its own; bytes taken from a pipe that way would be
  // gone for whoever reads the script afterwards.
  if (!S_ISREG(file.st_mode)) return "needs a script file: " + path;
  settings.scriptPath = path;
  settings.replayPath = path;
  // The first lines only: a recording's header is short.
  std::ifstream in(path, std::ios::binary);
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer makes the read fail, yet gcount still tells how much came; the
  // rest of the buffer is cut off so that it is not searched.
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (!head.starts_with(RecordingMark)) return "";
  const std::size_t firstEnd = head.find('\n');
  // Without a first line end the search must not go on, since npos + 1 wraps to 0 and would start
  // over. A second line that does not end within the bytes read counts as empty and is refused.
  const std::size_t secondEnd = firstEnd == std::string::npos ? firstEnd : head.find('\n', firstEnd + 1);
  const std::string_view replayLine =
      secondEnd == std::string::npos ? "" : std::string_view(head).substr(firstEnd + 1, secondEnd - firstEnd - 1);
  const std::string refused = "cannot tell how to replay " + path + " from its first lines";
  if (!replayLine.starts_with(ReplayLineStart)) return refused;
  const std::vector<std::string> words = WordsOf(replayLine.substr(ReplayLineStart.size()));
  if (words.empty()) return refused;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const OptionRow* row = words[i].starts_with("--") ? RowNamed(words[i].substr(2)) : nullptr;
    // Only the options a recording's header names: a file from someone else never
    // chooses what the run writes (--record, --clip), reads or does instead.
    const std::string_view name = row ? row->name : "";
    const bool named = name == HeadlessOption || name == ScriptOption || name == ClockOption || name == NoMouseOption;
    // An option that needs a value but stands last is refused, which keeps the ++i below within
    // the words.
    if (!named || (row->value && i + 1 == words.size())) return refused;
    const std::string value = row->value ? words[++i] : "";
    // Passed over together with its value: the header says FILE where the script's name would
    // stand, and the path given to --replay is already set.
    if (name == HeadlessOption || name == ScriptOption) continue;
    // Applied at --replay's place in argv: a --clock before it is overwritten by the recording's,
    // one after it wins.
    if (!row->apply(value, settings).empty()) return refused;
  }
  return "";
}

// What getopt_long returns for a row of the table: its short letter, or a code above all characters.
int CodeOf(std::size_t index) {
  // The first row, --headless, gets 256, the next 257, clear of letters and of getopt's own ':'
  // and '?'. A row with a letter has one code for both forms, so -h and --help lead to the same
  // row.
  return OptionTable[index].shortName ? OptionTable[index].shortName : 256 + static_cast<int>(index);
}

// Gives nullptr for a code of no row, such as an unknown letter or the 0 that getopt_long leaves
// in optopt for an unknown long name.
const OptionRow* RowOfCode(int code) {
  for (std::size_t i = 0; i < std::size(OptionTable); ++i) {
    if (CodeOf(i) == code) return &OptionTable[i];
  }
  return nullptr;
}

std::string NameOf(const OptionRow& row) { return std::string("--") + row.name; }

// The option as written in argv, without its value.
std::string WrittenOption(const char* argument) {
  std::string written = argument ? argument : "";
  return written.substr(0, written.find('='));
}

// An unknown "--na" that is the start of more than one option's name.
bool Ambiguous(const std::string& written) {
  if (written.rfind("--", 0) != 0) return false;
  int matches = 0;
  // rfind from position 0 asks whether the name starts with `written`: "--sc" fits --script and
  // --scale, so it counts 2.
  for (const OptionRow& row : OptionTable) matches += NameOf(row).rfind(written, 0) == 0;
  return matches > 1;
}

}  // namespace

std::string UsageText(bool installed) {
  std::string text =
      "Usage: zwirbel [OPTION]...\n"
      "Zwirbel, the snake game (Version 1.0 Beta, Deutsche Version).\n"
      "\n";
  for (const OptionRow& row : OptionTable) {
    // Four blanks take the place of "-h, ", so that the long names line up.
    std::string form = row.shortName ? std::string("-") + row.shortName + ", " : "    ";
    form += NameOf(row);
    if (row.value) form += std::string(" ") + row.value;
    text += "  " + form;
    // The help starts in column 26, two blanks and 24 for the form. "    --headless" has 14
    // characters and gets 10 blanks; the --clock form has 33, so its help goes on the next line,
    // indented by 26.
    text += form.size() < 24 ? std::string(24 - form.size(), ' ') : "\n" + std::string(26, ' ');
    text += std::string(row.help) + "\n";
  }
  text += "\nOptions take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n"
          "In the window, PrintScreen or F12 (where the desktop takes PrintScreen for its own\n"
          "tool) saves what it shows in the pictures folder, and Alt+Enter toggles full screen.\n"
          "A --script in the window is a replay: the player's keys and mouse reach the program\n"
          "once it has ended, and the player plays on from there; meanwhile Space pauses and\n"
          "goes on, and 1, 2, 4 and 8 set the speed.\n"
          "\n"
          "The game: the arrow keys, and Home, PgUp, End and PgDn for the diagonals (or the\n"
          "keypad), steer the snake; Enter goes on; F10 ends a game; the mouse works the menus.\n";
  text += installed ? "The full manual: man 6 zwirbel\n"
                    : "The full manual: README.md in the source tree (installed: man 6 zwirbel).\n";
  return text;
}

std::optional<Settings> ParseOptions(int argc, char** argv, std::string& error) {
  Settings settings;
  auto fail = [&](const std::string& what) {
    error = "zwirbel: " + what + " (see 'zwirbel --help')";
    return std::nullopt;
  };
  // ':' first: a missing value is told apart from an unknown option; getopt prints nothing.
  std::string shortOptions = ":";
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < std::size(OptionTable); ++i) {
    const OptionRow& row = OptionTable[i];
    if (row.shortName) shortOptions += std::string(1, row.shortName) + (row.value ? ":" : "");
    // With no flag pointer, getopt_long returns the last field, the code that RowOfCode turns back
    // into this row.
    longOptions.push_back({row.name, row.value ? required_argument : no_argument, nullptr,
                           CodeOf(i)});
  }
  // getopt_long is given no length; the row of zeros ends the list.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;
  optind = 0;  // a full restart of the scan, also when parsed before
  for (int code; (code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(),
                                     nullptr)) != -1;) {
    // On an error the code only tells its kind, and optopt names the option. With ':' there is a
    // row for sure, as only a known option can lack its value; with '?' a row means a value given
    // to an option that takes none, as in --headless=1.
    const OptionRow* row = RowOfCode(code == ':' || code == '?' ? optopt : code);
    if (code == ':') return fail("option '" + NameOf(*row) + "' needs a value");
    if (code == '?') {
      if (row) return fail("option '" + NameOf(*row) + "' takes no value");
      // An unknown letter is in optopt. For a long name optopt is 0, and the scan has already
      // moved past the word, so it stands one before optind.
      std::string written = optopt ? std::string("-") + static_cast<char>(optopt)
                                   : WrittenOption(argv[optind - 1]);
      return fail((Ambiguous(written) ? "ambiguous option '" : "unknown option '") + written + "'");
    }
    std::string value = optarg ? optarg : "";
    // --record= arrives with an empty value and is refused here, so an empty path in Settings
    // keeps meaning that none was given.
    if (row->value && value.empty()) return fail("option '" + NameOf(*row) + "' needs a value");
    std::string reason = row->apply(value, settings);
    if (!reason.empty()) return fail("option '" + NameOf(*row) + "' " + reason);
  }
  // getopt_long moves words that are no options behind the options, so the first one left over is
  // at optind, wherever it was written.
  if (optind < argc) return fail("unexpected argument '" + std::string(argv[optind]) + "'");
  // Before the checks between options, so --headless --help still shows the help; a bad value met
  // in the scan has failed already.
  if (settings.help || settings.version) return settings;
  if (!settings.replayPath.empty() && settings.scriptPath != settings.replayPath) {
    return fail("option '--replay' goes without --script");
  }
  if (settings.headless && settings.scriptPath.empty()) return fail("option '--headless' needs --script");
  if (settings.clock && !settings.headless && settings.scriptPath.empty()) {
    return fail("option '--clock' goes with --headless or --script");
  }
  // Tests the value, not whether the option was given: --speed 1 without a script passes, being
  // the default.
  if (settings.speed != 1 && settings.scriptPath.empty()) return fail("option '--speed' goes with --script");
  return settings;
}

// The clock needs its quotes because it holds a blank, at which WordsOf would split it. Both lines
// must end within the first 1024 bytes, all that ApplyReplayLine reads.
std::string RecordingHeader(const Settings& settings, const LocalDateTime& start) {
  const std::string clock = ClockText(start);
  return std::string(RecordingMark) + ZWIRBEL_VERSION ", recorded from " + clock + " on. Replay:\n" +
         std::string(ReplayLineStart) + "--" + HeadlessOption + " --" + ClockOption + " \"" + clock + "\"" +
         (settings.noMouse ? std::string(" --") + NoMouseOption : "") + " --" + ScriptOption + " FILE\n";
}
