// The pictures the program's screens must show, drawn in-process on a fresh headless
// PC with the drawing kit, and the comparison of a run's screenshots with them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menus/message_screens.h"
#include "support/headless_fixture.h"
#include "support/program_run.h"

struct PointerAt {
  int x, y;
};

// The run's first steps up to the main menu: the logo's Enter and the name.
std::string ScriptToMainMenu(const std::string& name = "Anna");
// The last steps: "Ende", then Enter on the farewell.
extern const std::string ScriptEnd;
// RunHeadless from a fixed time of day, early in a minute, so that the time played
// comes out the same on every run.
ProgramResult RunFromNoon(const std::string& script, std::vector<std::string> args = {});
// The whole standard output of a run that ends normally.
std::string Transcript(const std::string& timePlayed, const std::string& name);

class ScreenTest : public HeadlessTest {
 protected:
  // What `draw` leaves on a cleared screen of a fresh PC, with the arrow shown at
  // `pointer` if given; `before` leaves the device settings that `draw` starts from.
  Frame Picture(const std::function<void()>& draw, std::optional<PointerAt> pointer,
                const std::function<void()>& before = {});

  // afterWindow: drawn over a captioned window, which leaves its thick line style to
  // the banner's text (a message screen before, say).
  Frame MainScreen(std::optional<PointerAt> pointer, bool afterWindow = false);
  Frame DifficultyScreen(std::optional<PointerAt> pointer);
  Frame NameEntryScreen();
  Frame MessageScreen(const Message& message);
  // The play screen at the start of a level with five lives: step count 1.
  Frame PlayScreen(int level, int difficulty, PointerAt pointer);

  // The screenshot `file` of `run` shows exactly `expected`.
  static ::testing::AssertionResult Shows(const ProgramResult& run, const std::string& file,
                                          const Frame& expected);
};
