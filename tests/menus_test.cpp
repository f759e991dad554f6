// The main menu, the difficulty menu and the screens they open, driven through the
// real program headless and checked against the pictures they must show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_screens.h"
#include "support/program_run.h"

namespace {

struct MissCase {
  const char* what;
  std::string lines;  // script lines that must do nothing
};

// The main menu, at every case of the table: the pointer put aside, then a screenshot.
std::string ShotsAfterEachCase(const std::vector<MissCase>& cases, PointerAt aside) {
  std::string script;
  for (std::size_t i = 0; i < cases.size(); ++i)
    script += cases[i].lines + "\nwait 200\nmove " + std::to_string(aside.x) + " " +
              std::to_string(aside.y) + "\nwait 200\nscreenshot case" + std::to_string(i) +
              ".png\n";
  return script;
}

using MenusTest = ScreenTest;

TEST_F(MenusTest, MainMenuIgnoresOutlinesGapsOtherButtonsAndKeys) {
  const std::vector<MissCase> cases = {
      {"left outline of Neues Spiel", "click 170 135"},
      {"right outline of Neues Spiel", "click 470 135"},
      {"top outline of Neues Spiel", "click 320 120"},
      {"bottom outline of Neues Spiel", "click 320 150"},
      {"gap below Neues Spiel", "click 320 155"},
      {"top outline of Neuer Spieler", "click 320 280"},
      {"top outline of Ende", "click 320 440"},
      {"bottom outline of Ende", "click 320 470"},
      {"left outline of Ende", "click 170 455"},
      {"beside the column", "click 100 135"},
      {"right button on Neues Spiel", "click 320 135 right"},
      {"both buttons on Neues Spiel", "click 320 135 both"},
      {"right button on Ende", "click 320 455 right"},
      {"both buttons on Ende", "click 320 455 both"},
      {"keys", "key a\nkey Enter\nkey Up\nkey F10"},
  };
  ProgramResult run = RunFromNoon(ScriptToMainMenu() + ShotsAfterEachCase(cases, {30, 200}) +
                                  // A name typed now must not start with a key from above.
                                  "click 320 295\nwait 300\ntype Bob\nkey Enter\nwait 300\n" +
                                  ScriptEnd);
  const Frame expected = MainScreen(PointerAt{30, 200});
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(Shows(run, "case" + std::to_string(i) + ".png", expected)) << cases[i].what;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Bob"));
}

TEST_F(MenusTest, DifficultyMenuIgnoresOutlinesGapsOtherButtonsAndKeys) {
  const std::vector<MissCase> cases = {
      {"left outline of Einfachst", "click 170 135"},
      {"right outline of Einfachst", "click 470 135"},
      {"bottom outline of Einfachst", "click 320 150"},
      {"gap below Einfachst", "click 320 155"},
      {"bottom outline of Hilfe", "click 320 350"},
      {"below Hilfe inside the window", "click 320 355"},
      {"right button on Normal", "click 320 215 right"},
      {"both buttons on Hilfe", "click 320 335 both"},
      // An arrow key kept until the game would start the snake at once.
      {"keys", "key Up\nkey x\nkey Enter"},
  };
  ProgramResult run = RunFromNoon(
      ScriptToMainMenu() + "click 171 121\nwait 300\nscreenshot opened.png\n" +
      ShotsAfterEachCase(cases, {100, 400}) +
      // The inner corner pixel of Einfachst starts a game; the snake waits for its key.
      "click 469 149\nwait 500\nscreenshot play.png\nkey F10\nwait 500\n" + ScriptEnd);
  // The first pixel inside "Neues Spiel" opens the difficulty window.
  EXPECT_TRUE(Shows(run, "opened.png", DifficultyScreen(PointerAt{171, 121})));
  const Frame expected = DifficultyScreen(PointerAt{100, 400});
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(Shows(run, "case" + std::to_string(i) + ".png", expected)) << cases[i].what;
  EXPECT_TRUE(Shows(run, "play.png", PlayScreen(1, 1, {469, 149})));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Anna"));
}

class AfterGameTest : public ScreenTest, public ::testing::WithParamInterface<int> {};

// Game one ends with F10, game two with the loss of all five lives (F1 before any
// direction: the snake steps on its start cell twice). After each the main screen is
// back with the pointer at (30, 200), and the click that chose the difficulty does
// nothing more: no not-yet screen after 2 to 4, no name entry after 5.
TEST_P(AfterGameTest, MainScreenIsBackWithThePointerAsideAndNothingElseHappens) {
  const int difficulty = GetParam();
  const int y = 135 + 40 * (difficulty - 1);
  const std::string choose =
      "click 320 135\nwait 300\nclick 320 " + std::to_string(y) + "\nwait 300\n";
  std::string loseAllLives;
  for (int life = 0; life < 5; ++life) loseAllLives += "key F1\nwait 1000\nkey Enter\nwait 300\n";
  ProgramResult run = RunFromNoon(ScriptToMainMenu() + choose + "screenshot play.png\n" +
                                  "key F10\nwait 500\nscreenshot quit.png\n" + choose +
                                  loseAllLives + "wait 500\nscreenshot lost.png\n" + ScriptEnd);
  EXPECT_TRUE(Shows(run, "play.png", PlayScreen(1, difficulty, {320, y})));
  const Frame mainScreen = MainScreen(PointerAt{30, 200});
  EXPECT_TRUE(Shows(run, "quit.png", mainScreen));
  EXPECT_TRUE(Shows(run, "lost.png", mainScreen));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Anna"));
}

INSTANTIATE_TEST_SUITE_P(EveryDifficulty, AfterGameTest, ::testing::Range(1, 6));

TEST_F(MenusTest, OnlyAPressThatBeganAfterTheDifficultyWindowChooses) {
  ProgramResult run = RunFromNoon(
      ScriptToMainMenu() +
      // A click on "Neues Spiel": the window stays up and waits.
      "click 320 135\nwait 500\nscreenshot clicked.png\n"
      "click 320 135\nwait 300\nkey F10\nwait 500\n"
      // A button held down from the main menu over "Neues Spiel" opens the window but
      // starts no game, nor opens the help when the pointer moves onto "Hilfe".
      "move 320 135\npress left\nwait 500\nscreenshot held.png\n"
      "move 320 335\nwait 300\nscreenshot held-on-help.png\n"
      // Pressed anew on "Hilfe" the help opens; held through Enter, it opens only once.
      "release left\nwait 100\npress left\nwait 300\nscreenshot help.png\n"
      "key Enter\nwait 500\nscreenshot back.png\n"
      // Released and pressed anew, a button chooses.
      "release left\nwait 100\nclick 320 135\nwait 300\nscreenshot play.png\n"
      "key F10\nwait 500\n" +
      ScriptEnd);
  EXPECT_TRUE(Shows(run, "clicked.png", DifficultyScreen(PointerAt{320, 135})));
  EXPECT_TRUE(Shows(run, "held.png", DifficultyScreen(PointerAt{320, 135})));
  EXPECT_TRUE(Shows(run, "held-on-help.png", DifficultyScreen(PointerAt{320, 335})));
  EXPECT_TRUE(Shows(run, "help.png",
                    MessageScreen(DifficultyHelpMessage)));
  EXPECT_TRUE(Shows(run, "back.png", DifficultyScreen(PointerAt{320, 335})));
  EXPECT_TRUE(Shows(run, "play.png", PlayScreen(1, 1, {320, 135})));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Anna"));
}

struct MessageCase {
  const char* button;
  int y;  // inside the button
  const Message& message;
};


TEST_F(MenusTest, EveryMessageScreenShowsItsTextsAndEnterLeadsBack) {
  const std::vector<MessageCase> cases = {
      {"Einzelne Mission spielen", 175, NotYetMessage}, {"Spiel laden", 215, NotYetMessage},
      {"Spiel speichern", 255, NotYetMessage},          {"Bestenliste", 335, NotYetMessage},
      {"Anleitung", 375, InstructionsMessage},          {"Info zum Spiel", 415, InfoMessage},
  };
  std::string script = ScriptToMainMenu();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    script += "click 320 " + std::to_string(cases[i].y) + "\nwait 300\nscreenshot message" + n +
              ".png\nkey Enter\nwait 300\nscreenshot back" + n + ".png\n";
  }
  // "Hilfe" of the difficulty window, and back to the window.
  script += "click 320 135\nwait 300\nclick 320 335\nwait 300\nscreenshot help.png\n"
            "key Enter\nwait 300\nscreenshot window.png\n"
            "click 320 135\nwait 300\nkey F10\nwait 500\n" +
            ScriptEnd;
  ProgramResult run = RunFromNoon(script);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(Shows(run, "message" + n + ".png", MessageScreen(cases[i].message)))
        << cases[i].button;
    EXPECT_TRUE(Shows(run, "back" + n + ".png", MainScreen(PointerAt{320, cases[i].y}, true)))
        << cases[i].button;
  }
  EXPECT_TRUE(Shows(run, "help.png", MessageScreen(DifficultyHelpMessage)));
  EXPECT_TRUE(Shows(run, "window.png", DifficultyScreen(PointerAt{320, 335})));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", "Anna"));
}

TEST_F(MenusTest, MainMenuActsAgainOnAButtonStillHeldWhenItsScreenIsBack) {
  ProgramResult run = RunFromNoon(ScriptToMainMenu() +
                                  "move 320 415\npress left\nwait 300\nkey Enter\nwait 300\n"
                                  "screenshot again.png\nrelease left\nkey Enter\nwait 300\n" +
                                  ScriptEnd);
  EXPECT_TRUE(Shows(run, "again.png",
                    MessageScreen(InfoMessage)));
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

struct NameCase {
  const char* what;
  std::string typed;  // a `type` line, or nothing for Enter alone
  std::string kept;
};

TEST_F(MenusTest, NeuerSpielerReplacesTheName) {
  const std::vector<NameCase> cases = {
      {"another name", "type Bob\n", "Bob"},
      {"Enter alone", "", ""},
      {"130 characters", "type " + std::string(130, 'x') + "\n", std::string(126, 'x')},
  };
  for (const NameCase& c : cases) {
    ProgramResult run = RunFromNoon(ScriptToMainMenu() + "click 320 295\nwait 300\n" + c.typed +
                                    "key Enter\nwait 300\n" + ScriptEnd);
    EXPECT_EQ(run.exitCode, 0) << c.what << run.err;
    EXPECT_EQ(run.out, Transcript("0 Tage, 0 Stunden und 0 Minuten", c.kept)) << c.what;
  }
}

}  // namespace
