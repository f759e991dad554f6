/*
 * Draws each expected screen in-process with the drawing kit and compares it with a PNG that a run
 * of the program left behind. The screen methods pass Picture a drawing callback; Picture starts a
 * new machine, places the pointer if one is given, clears the screen, calls the callback and
 * composes the frame. Device, mouse and game state are globals, so a picture does not build on the
 * one before it. Shows then reads the screenshot from the run's directory and checks size first,
 * pixels second.
 */
#include "support/expected_screens.h"

#include <span>
#include <sstream>

#include "game/arena.h"
#include "game/status_panel.h"
#include "input/mouse_keyboard.h"
#include "menus/difficulty_menu.h"
#include "menus/main_menu.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "widgets/banner.h"
#include "widgets/bevel.h"
#include "widgets/numerals.h"

std::string ScriptToMainMenu(const std::string& name) {
  return "wait 2500\nkey Enter\nwait 300\ntype " + name + "\nkey Enter\nwait 500\n";
}

// The click lands in the middle of the button that DrawButtonColumn draws for k = 8: x 170 to 470,
// y 440 to 470. Moving the column means moving this point too.
const std::string ScriptEnd = "click 320 455\nwait 300\nkey Enter\n";

ProgramResult RunFromNoon(const std::string& script, std::vector<std::string> args) {
  args.insert(args.end(), {"--clock", "2026-03-16 12:00:00"});
  return RunHeadless(script, args);
}

std::string Transcript(const std::string& timePlayed, const std::string& name) {
  return "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n"
         "Sie haben " + timePlayed + " gespielt!\n"
         "Die Rorudivu hofft " + name + " bald wieder zu sehen.\n";
}

namespace {

void DrawButtonColumn(std::span<const std::string> labels) {
  for (int k = 0; k < static_cast<int>(labels.size()); ++k) {
    // Buttons are 30 high and start every 40 pixels, so 10 stay free between them: k = 2 covers y
    // 200 to 230.
    const auto y1 = static_cast<int16_t>(120 + 40 * k);
    DrawButton(170, y1, 470, static_cast<int16_t>(y1 + 30), labels[static_cast<std::size_t>(k)],
               0);
  }
}

}  // namespace

Frame ScreenTest::Picture(const std::function<void()>& draw, std::optional<PointerAt> pointer,
                          const std::function<void()>& before) {
  StartMachine();
  // Runs after StartMachine, which would reset what it sets, and ahead of ClearDevice, so that its
  // pixels go and only its device settings reach draw.
  if (before) before();
  if (pointer) {
    MouseReset();
    MouseSetCursor(ArrowCursor);
    MouseSetRange(0, 0, 640, 480);
    MouseMoveTo(static_cast<int16_t>(pointer->x), static_cast<int16_t>(pointer->y));
    MouseShow();
  }
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
  draw();
  return PC.Compose();
}

Frame ScreenTest::MainScreen(std::optional<PointerAt> pointer, bool afterWindow) {
  return Picture(
      [] {
        DrawTitleBanner(10, 4, "ZWIRBEL", "-------------", "Version 1.0 Beta",
                        "Von QX Computerprogramme", "", "off");
        DrawButtonColumn(MainMenuLabels);
      },
      pointer, [afterWindow] {
        // The window itself is wiped by Picture's ClearDevice; what it leaves set on the device is
        // all that counts.
        if (afterWindow) DrawWindow(0, 0, 640, 480, 10, 1, 3, "", true);
      });
}

Frame ScreenTest::DifficultyScreen(std::optional<PointerAt> pointer) {
  return Picture(
      [] {
        DrawWindow(160, 80, 480, 360, 2, 1, 3, "Schwierigkeitsstufe", true);
        DrawButtonColumn(DifficultyLabels);
      },
      pointer);
}

Frame ScreenTest::NameEntryScreen() {
  return Picture(
      [] { DrawWindow(10, 200, 630, 280, 2, 1, 3, "Bitte geben sie Ihren Namen ein:", true); },
      std::nullopt);
}

Frame ScreenTest::MessageScreen(const Message& message) {
  return Picture(
      [&] {
        DrawWindow(0, 0, 640, 480, 10, 1, 3, message.caption, true);
        for (const MessageLine& line : message.lines) Graphics.OutTextXY(320, line.y, line.text);
      },
      std::nullopt);
}

Frame ScreenTest::PlayScreen(int level, int difficulty, PointerAt pointer) {
  return Picture(
      [level, difficulty] {
        InitDigitSegments();
        // Starts from default values, so that fields not set below carry nothing over from an
        // earlier picture.
        Game.Play = PlayState{};
        Game.Play.Difficulty = static_cast<int16_t>(difficulty);
        Game.Play.Level = static_cast<int16_t>(level);
        Game.Play.Lives = 5;
        Game.Play.StepCount = 1;
        DrawStatusPanel();
      },
      pointer);
}

::testing::AssertionResult ScreenTest::Shows(const ProgramResult& run, const std::string& file,
                                             const Frame& expected) {
  Image shot = ReadPng(run.dir + "/" + file);
  if (!shot.Valid())
    return ::testing::AssertionFailure() << "no screenshot " << file << "\n" << run.err;
  // The loop below relies on equal sizes: it takes its bounds from the shot and uses them to index
  // the expected frame, and neither lookup checks its range.
  if (shot.width != expected.width || shot.height != expected.height)
    return ::testing::AssertionFailure() << file << " is " << shot.width << " x " << shot.height;
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t want = ShownColour(expected, x, y);
      if (shot.At(x, y) == want) continue;
      // Counts every differing pixel but describes just the first, in rows from the top. The
      // colours print as hex without leading zeros, so 0x0000AA appears as 0xaa; std::dec keeps
      // the coordinates decimal.
      if (differing++ == 0)
        first << std::hex << " first at (" << std::dec << x << ", " << y << "): 0x" << std::hex
              << shot.At(x, y) << " instead of 0x" << want;
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file << ": " << differing << " pixels differ;"
                                       << first.str();
}
