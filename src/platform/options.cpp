/*
 * Turns the command line into an Options value, or into an error message and no value.
 * ParseOptions walks the arguments once, stores each option as it meets it and stops at the first
 * bad one. Rules that tie two options together wait until the loop is over, so the order of the
 * options does not matter to them. UsageText lists the same options and has to be kept in step by
 * hand.
 */
#include "platform/options.h"

#include <charconv>
#include <cstdio>

namespace {

std::optional<LocalDateTime> ParseClock(const std::string& text) {
  LocalDateTime clock;
  char tail = 0;
  // The %c behind the seconds is filled only when something follows them: "2024-02-29 12:00:00"
  // converts six fields and passes, the same text with an x behind it converts seven and is
  // refused. The widths are upper limits, so "2024-2-9 1:2:3" passes too.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &clock.year, &clock.month,
                  &clock.day, &clock.hour, &clock.minute, &clock.second, &tail) != 6) {
    return std::nullopt;
  }
  static const int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (clock.year % 4 == 0 && clock.year % 100 != 0) || clock.year % 400 == 0;
  // The month is checked before it indexes the table. February has 29 days there, so 2023-02-29
  // gets past the table and is caught by the leap test. Negative values can occur because %d
  // accepts a sign.
  if (clock.year < 1980 || clock.year > 2099 || clock.month < 1 || clock.month > 12 ||
      clock.day < 1 || clock.day > daysInMonth[clock.month - 1] ||
      (clock.month == 2 && clock.day == 29 && !leap) || clock.hour > 23 || clock.minute > 59 ||
      clock.second > 59 || clock.hour < 0 || clock.minute < 0 || clock.second < 0) {
    return std::nullopt;
  }
  return clock;
}

}  // namespace

std::string UsageText() {
  return "Usage: zwirbel [OPTION]...\n"
         "Zwirbel, the snake game (Version 1.0 Beta, Deutsche Version).\n"
         "\n"
         "  --headless              no window; input from the script (needs --script)\n"
         "  --script FILE           play the input of FILE into the program\n"
         "  --clock \"YYYY-MM-DD HH:MM:SS\"\n"
         "                          headless: the local date and time at start\n"
         "  --data-dir DIR          look for the font files in DIR first\n"
         "  --no-mouse              behave as if no mouse driver were installed\n"
         "  --scale N               window: show each pixel as N x N pixels\n"
         "  --fullscreen            window: start in full screen (Alt+Enter toggles)\n"
         "  --help                  show this help and exit\n"
         "  --version               show the version and exit\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options options;
  auto fail = [&](const std::string& what) {
    error = "zwirbel: " + what + " (see 'zwirbel --help')";
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    // Stepping i makes the loop skip the value. Whatever comes next is taken, even if it looks
    // like an option.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (option == "--headless") {
      options.headless = true;
    } else if (option == "--no-mouse") {
      options.noMouse = true;
    } else if (option == "--fullscreen") {
      options.window.fullscreen = true;
    } else if (option == "--help") {
      options.help = true;
    } else if (option == "--version") {
      options.version = true;
    } else if (option == "--script" || option == "--data-dir" || option == "--clock" ||
               option == "--scale") {
      const char* argument = value();
      if (!argument) return fail("option '" + option + "' needs a value");
      if (option == "--script") {
        options.scriptPath = argument;
      } else if (option == "--data-dir") {
        options.dataDir = argument;
      } else if (option == "--clock") {
        options.clock = ParseClock(argument);
        if (!options.clock) return fail("option '--clock' needs \"YYYY-MM-DD HH:MM:SS\"");
      } else {
        std::string text = argument;
        int scale = 0;
        auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), scale);
        // from_chars stops at the first character that does not fit, so "2x" gives 2 without an
        // error; only the check of the end refuses it.
        if (bad != std::errc{} || end != text.data() + text.size() || scale < 1 || scale > 16) {
          return fail("option '--scale' needs a whole number from 1 to 16");
        }
        options.window.scale = scale;
      }
    } else {
      return fail("unknown option '" + option + "'");
    }
  }
  // Comes before the rules below, so that --headless --help works without a script.
  if (options.help || options.version) return options;
  if (options.headless && options.scriptPath.empty()) return fail("option '--headless' needs --script");
  if (options.clock && !options.headless) return fail("option '--clock' goes with --headless");
  return options;
}
