// A random session for soak runs: prints a script of random player input, the same for
// the same seed, covering about the given minutes of machine time.
// Usage: random_session SEED MINUTES
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: random_session SEED MINUTES\n");
    return 2;
  }
  std::mt19937_64 random(std::strtoull(argv[1], nullptr, 10));
  const uint64_t total = std::strtoull(argv[2], nullptr, 10) * 60'000;
  auto below = [&random](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(random); };
  const std::vector<std::string> keys = {
      "Enter", "Enter", "Esc", "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn",
      "F10", "F1", "Space", "Backspace", "Tab", "Ins", "Del", "a", "z", "5", "#", "Ä", "ß",
      "Ctrl-A", "Ctrl-Z"};
  const std::vector<std::string> buttons = {"left", "right", "middle"};
  std::printf("# random session: seed %s, about %s minutes of machine time\n", argv[1], argv[2]);
  for (uint64_t due = 0; due < total;) {
    // Mostly short steps, as a player's keys come; now and then a long pause.
    const uint64_t wait = below(10) == 0 ? below(20'000) : below(400);
    due += wait;
    std::printf("wait %llu\n", static_cast<unsigned long long>(wait));
    switch (below(12)) {
      case 0: case 1: case 2: case 3: case 4:
        std::printf("key %s\n", keys[below(keys.size())].c_str());
        break;
      case 5:
        std::printf("type %s\n", below(2) ? "Anna" : "Jürgen Ölmann");
        break;
      case 6: case 7:
        std::printf("move %d %d\n", static_cast<int>(below(700)) - 30, static_cast<int>(below(470)) - 30);
        break;
      case 8: case 9:
        // The menus' buttons lie in a column in the middle of the screen; the lowest,
        // "Ende", which ends the session, is left alone (by the pointer's moves too).
        std::printf("click %d %d%s\n", 200 + static_cast<int>(below(240)), static_cast<int>(below(440)),
                    below(8) == 0 ? " both" : "");
        break;
      case 10:
        std::printf("%s %s\n", below(2) ? "press" : "release", buttons[below(buttons.size())].c_str());
        break;
      default:
        if (below(20) == 0) std::printf("screenshot shots/%llu.png\n", static_cast<unsigned long long>(due));
        break;
    }
  }
  return 0;
}
