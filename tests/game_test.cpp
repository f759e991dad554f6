// The snake game on the headless PC: the snake's steps on the arena, whole games
// driven by scripted keys, and the play screen and the life-lost screen as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/arena.h"
#include "game/play_loop.h"
#include "game/status_panel.h"
#include "input/mouse_keyboard.h"
#include "menus/message_screens.h"
#include "platform/cp437.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "support/headless_fixture.h"
#include "support/program_run.h"
#include "widgets/bevel.h"
#include "widgets/numerals.h"

namespace {

struct Direction {
  const char* key;
  int16_t code;
  int dx, dy;
};

const Direction Directions[] = {
    {"Home", 1071, -1, -1}, {"Up", 1072, 0, -1},  {"PgUp", 1073, 1, -1}, {"Left", 1075, -1, 0},
    {"Right", 1077, 1, 0},  {"End", 1079, -1, 1}, {"Down", 1080, 0, 1},  {"PgDn", 1081, 1, 1},
};

const Direction& DirectionOf(const std::string& key) {
  return *std::find_if(std::begin(Directions), std::end(Directions),
                       [&](const Direction& d) { return key == d.key; });
}

constexpr int StepDelayOfEasiest = 200;

constexpr uint8_t Sentinel = 5;  // a colour the game never draws

// A script written as lines at absolute machine times.
class Timeline {
 public:
  Timeline& At(uint64_t ms, const std::string& line) {
    lines_.emplace_back(ms, line);
    return *this;
  }
  // The key read in pass `pass` (from 1) of a life whose first pass reads its key at
  // `lifeStart`: it lands in the buffer at the end of the pause of the pass before.
  Timeline& KeyInPass(uint64_t lifeStart, int pass, int stepDelay, const std::string& key) {
    const uint64_t due =
        pass == 1 ? lifeStart : lifeStart + stepDelay * (pass - 1) - stepDelay / 2;
    return At(due, "key " + key);
  }
  std::string Text() const {
    std::vector<std::pair<uint64_t, std::string>> sorted = lines_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    uint64_t due = 0;
    for (const auto& [ms, line] : sorted) {
      if (ms > due) text += "wait " + std::to_string(ms - due) + "\n";
      due = ms;
      text += line + "\n";
    }
    return text;
  }

 private:
  std::vector<std::pair<uint64_t, std::string>> lines_;
};

using Screen = std::array<uint8_t, ScreenWidth * ScreenHeight>;

// The colour the body look (interleave pattern 9 in cyan) gives pixel (x, y).
uint8_t BodyLookAt(int x, int y) {
  const unsigned rowBits = y % 2 == 0 ? 0xCC : 0x33;
  return (rowBits >> (7 - x % 8)) & 1 ? 3 : 0;
}

int CellLeft(int column) { return 6 * column + 5; }
int CellTop(int row) { return 6 * row + 5; }

// Whether every pixel of cell (column, row) shows the body look or the erase look.
bool CellHasBodyLook(int column, int row) {
  for (int y = CellTop(row); y <= CellTop(row) + 5; ++y)
    for (int x = CellLeft(column); x <= CellLeft(column) + 5; ++x)
      if (Graphics.PixelAt(x, y) != BodyLookAt(x, y)) return false;
  return true;
}
bool CellIsBlack(int column, int row) {
  for (int y = CellTop(row); y <= CellTop(row) + 5; ++y)
    for (int x = CellLeft(column); x <= CellLeft(column) + 5; ++x)
      if (Graphics.PixelAt(x, y) != 0) return false;
  return true;
}

int MarkedCells() {
  int count = 0;
  for (int x = 1; x <= ArenaColumns; ++x)
    for (int y = 1; y <= ArenaRows; ++y) count += Game.Arena[x][y] != 0;
  return count;
}

// A counter of the status strip: DrawNumber at (x, 440), size 7.
struct Counter {
  const char* field;
  int x, digits, value;
};

// The pixels DrawNumber sets for `counter`, drawn alone on a screen of the sentinel
// colour, with their colours; the screen is left in that state.
std::vector<std::pair<int, uint8_t>> NumberPixels(const Counter& counter) {
  Graphics.SetBkColor(0);
  Graphics.SetFillStyle(1, Sentinel);
  Graphics.Bar(0, 0, ScreenWidth - 1, ScreenHeight - 1);
  Graphics.SetLineStyle(0, 0, 1);
  DrawNumber(counter.x, 440, 7, counter.digits, counter.value);
  std::vector<std::pair<int, uint8_t>> pixels;
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
    if (Graphics.Pixels()[i] != Sentinel) pixels.emplace_back(i, Graphics.Pixels()[i]);
  return pixels;
}

// Each counter shows its value on `shown` exactly as DrawNumber draws it (this draws over
// the device's screen, so it comes last).
template <typename ColourAt>
void ExpectCounters(const std::vector<Counter>& counters, ColourAt shownColour) {
  for (const Counter& counter : counters) {
    int wrong = 0;
    const auto pixels = NumberPixels(counter);
    for (const auto& [index, colour] : pixels)
      wrong += shownColour(index % ScreenWidth, index / ScreenWidth) != colour;
    EXPECT_GT(pixels.size(), 0u);
    EXPECT_EQ(wrong, 0) << "field " << counter.field << " should show " << counter.value;
  }
}

class GameTest : public HeadlessTest {
 protected:
  void Start(const std::string& script) {
    StartMachine(script);
    ResetArena();
    InitDigitSegments();
    MouseReset();
    MouseSetCursor(ArrowCursor);
    MouseSetRange(0, 0, 640, 480);
  }

  // A game as the difficulty menu starts it; false if the program ended inside it.
  bool PlayGame(int16_t difficulty) {
    Game.Play.Difficulty = difficulty;
    StartNewGame();
    DrawStatusPanel();
    const int exitCode = ExitCodeOf([] { PlayLevels(); });
    EXPECT_EQ(exitCode, -1) << "the script ran out: the game waited for a key it did not get";
    return exitCode == -1;
  }

  // One pass of the play loop without the keyboard: an extended key is in force.
  static void Step(int dx, int dy) {
    Game.Play.LastKey = DirectionOf("Right").code;
    Game.Play.HeadX = static_cast<int16_t>(Game.Play.HeadX + dx);
    Game.Play.HeadY = static_cast<int16_t>(Game.Play.HeadY + dy);
    SnakeStep();
  }
  static void Walk(const std::vector<std::pair<int, int>>& moves) {
    for (const auto& [dx, dy] : moves) Step(dx, dy);
  }

  // The play screen's arena in a colour the game never draws, so painted cells show.
  static void StartStepping() {
    Graphics.SetFillStyle(1, Sentinel);
    Graphics.Bar(11, 11, 628, 394);
    Game.Play.Level = 1;
    SetLevelTarget();
  }

  // The palette index behind a screenshot's colour; -1 for none.
  static int IndexShown(const Image& shot, int x, int y) {
    for (int index = 0; index < 16; ++index)
      if (shot.At(x, y) == VgaColour(index)) return index;
    return -1;
  }

  // A script's screenshots go below the folder it is played in: a fresh one for each test.
  void SetUp() override { std::filesystem::current_path(folder_); }
  void TearDown() override {
    HeadlessTest::TearDown();
    std::filesystem::current_path(home_);
  }

  const std::filesystem::path home_ = std::filesystem::current_path(), folder_ = MakeTempDir();
  std::string shots = "shots";
};

// Right along row 40, two rows down, back left, and so on: never touches itself.
std::vector<std::pair<int, int>> Serpentine(int steps) {
  std::vector<std::pair<int, int>> moves;
  int dx = 1;
  while (static_cast<int>(moves.size()) < steps) {
    for (int i = 0; i < 60; ++i) moves.emplace_back(dx, 0);
    for (int i = 0; i < 2; ++i) moves.emplace_back(0, 1);
    dx = -dx;
  }
  moves.resize(steps);
  return moves;
}

TEST_F(GameTest, SnakeGrowsEverySecondStepAndTheTrailRecordsEveryHead) {
  const struct {
    int steps, cells;
  } cases[] = {{1, 1}, {4, 4}, {5, 4}, {6, 5}, {7, 5}, {99, 51}, {199, 101}};
  for (const auto& c : cases) {
    SCOPED_TRACE("after " + std::to_string(c.steps) + " steps");
    Start("");
    StartStepping();
    Game.Play.LevelTarget = 200;
    const auto moves = Serpentine(c.steps);
    Walk(moves);
    EXPECT_EQ(MarkedCells(), c.cells);
    EXPECT_EQ(Game.Play.StepCount, c.steps + 1);
    int x = 40, y = 40;
    for (int i = 1; i <= c.steps; ++i) {
      x += moves[i - 1].first;
      y += moves[i - 1].second;
      ASSERT_EQ(Game.TrailX[i], x) << "step " << i;
      ASSERT_EQ(Game.TrailY[i], y) << "step " << i;
      // The tail has cleared the cells up to TailIndex; the rest is the body.
      const bool body = i > Game.Play.TailIndex;
      EXPECT_EQ(Game.Arena[x][y], body ? 15 : 0) << "step " << i;
      EXPECT_TRUE(body ? CellHasBodyLook(x, y) : CellIsBlack(x, y)) << "step " << i;
    }
    EXPECT_EQ(Game.Play.TailIndex, c.steps - c.cells);
    EXPECT_EQ(Game.TrailX[c.steps + 1], 0);
  }
}

TEST_F(GameTest, SnakeWaitsAtItsStartCellUntilAnExtendedKey) {
  Start("");
  StartStepping();
  for (int16_t key : {int16_t{0}, int16_t{'a'}}) {
    Game.Play.LastKey = key;
    SnakeStep();
    SnakeStep();
  }
  EXPECT_EQ(Game.Play.StepCount, 1);
  EXPECT_EQ(MarkedCells(), 0);
  EXPECT_EQ(Graphics.PixelAt(CellLeft(40), CellTop(40)), Sentinel);
  EXPECT_EQ(Graphics.Settings().fillPattern, 9);
  EXPECT_EQ(Graphics.Settings().fillColour, 3);
}

TEST_F(GameTest, CollisionsWithTheBody) {
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> moves;
    bool collides;
  } cases[] = {
      {"turning straight back", {{1, 0}, {1, 0}, {1, 0}, {-1, 0}}, true},
      {"into the cell the tail clears in the same step",
       {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}},
       true},
      {"diagonally between two cells touching at a corner",
       {{1, 1}, {1, -1}, {0, 1}, {-1, -1}},
       false},
      {"back onto the start cell, which was never marked", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start("");
    StartStepping();
    Walk(c.moves);
    EXPECT_EQ(Game.Play.HeadX == 1, c.collides);
  }
}

TEST_F(GameTest, AfterACollisionTheWallCellIsBlackAndMarkedAndTheStepRunsOn) {
  Start("");
  DrawStatusPanel();
  StartStepping();
  // Right four times, then straight back onto (43, 40) in the fifth step, after which
  // the tail clears the first cell.
  Walk({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {-1, 0}});
  EXPECT_EQ(Game.Play.HeadX, 1);
  EXPECT_EQ(Game.Play.HeadY, 40);
  EXPECT_EQ(Game.Arena[1][40], 15);
  EXPECT_TRUE(CellIsBlack(1, 40));
  EXPECT_EQ(Game.TrailX[5], 1);
  EXPECT_EQ(Game.TrailY[5], 40);
  EXPECT_EQ(Game.Play.StepCount, 6);
  EXPECT_EQ(Game.Play.TailIndex, 1);
  EXPECT_EQ(Game.Arena[41][40], 0);
  EXPECT_TRUE(CellIsBlack(41, 40));
  EXPECT_EQ(Game.Arena[43][40], 15);
  EXPECT_TRUE(CellHasBodyLook(43, 40));
  const Screen shown = Graphics.Pixels();
  ExpectCounters({{"Punkte", 278, 4, 100 - 6}},
                 [&](int x, int y) { return shown[y * ScreenWidth + x]; });
}

TEST_F(GameTest, EachDirectionKeyTurnsTheSnakeAndF10StillMakesAFullStep) {
  for (const Direction& direction : Directions) {
    SCOPED_TRACE(direction.key);
    Timeline script;
    script.KeyInPass(0, 1, StepDelayOfEasiest, direction.key)
        .KeyInPass(0, 7, StepDelayOfEasiest, "F10");
    Start(script.Text());
    ASSERT_TRUE(PlayGame(1));
    EXPECT_EQ(Game.Play.LastKey, KeyF10);
    EXPECT_EQ(Game.Play.StepCount, 8);
    for (int i = 1; i <= 7; ++i) {
      EXPECT_EQ(Game.TrailX[i], 40 + i * direction.dx) << "step " << i;
      EXPECT_EQ(Game.TrailY[i], 40 + i * direction.dy) << "step " << i;
    }
    EXPECT_EQ(Game.Play.Lives, 5);
    EXPECT_EQ(Game.Play.Level, 1);
  }
}

TEST_F(GameTest, PlainKeysNeitherStartNorStopTheSnake) {
  Timeline script;
  script.At(0, "key a")
      .KeyInPass(1000, 1, StepDelayOfEasiest, "Right")
      .KeyInPass(1000, 4, StepDelayOfEasiest, "x")
      .KeyInPass(1000, 5, StepDelayOfEasiest, "Enter")
      .KeyInPass(1000, 10, StepDelayOfEasiest, "F10");
  Start(script.Text());
  ASSERT_TRUE(PlayGame(1));
  // Ten steps, each painted, counted and paused, from the start cell to the right.
  EXPECT_EQ(Game.Play.StepCount, 11);
  EXPECT_EQ(Game.Play.HeadX, 50);
  EXPECT_EQ(PC.Now(), 1000u + 10 * StepDelayOfEasiest);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Game.TrailX[i], 40 + i) << "step " << i;
  EXPECT_EQ(MarkedCells(), 7);
  EXPECT_EQ(Game.Play.Lives, 5);
}

TEST_F(GameTest, EachDifficultySetsThePauseAfterEveryStep) {
  const int delays[] = {200, 100, 50, 30, 20};
  for (int16_t difficulty = 1; difficulty <= 5; ++difficulty) {
    const int delay = delays[difficulty - 1];
    SCOPED_TRACE("difficulty " + std::to_string(difficulty));
    Timeline script;
    script.KeyInPass(0, 1, delay, "Right").KeyInPass(0, 6, delay, "F10");
    Start(script.Text());
    const uint64_t start = PC.Now();
    ASSERT_TRUE(PlayGame(difficulty));
    EXPECT_EQ(Game.Play.StepCount, 7);
    EXPECT_EQ(PC.Now() - start, 6u * delay);
  }
}

// Level 1 in 99 steps without touching anything: right, down, then left.
Timeline& WinLevelOne(Timeline& script) {
  return script.KeyInPass(0, 1, StepDelayOfEasiest, "Right")
      .KeyInPass(0, 51, StepDelayOfEasiest, "Down")
      .KeyInPass(0, 61, StepDelayOfEasiest, "Left");
}

TEST_F(GameTest, TieBreaksOfTheLevelTestTheEndTestAndTheReset) {
  constexpr int D = StepDelayOfEasiest;
  Timeline f10WhenWinning, collisionWhenWinning, collisionBeforeWinning, f10AtTheWall,
      lostInLevelTwo, otherKeyFirst;
  WinLevelOne(f10WhenWinning).KeyInPass(0, 99, D, "F10");
  f10WhenWinning.KeyInPass(30000, 1, D, "Right").KeyInPass(30000, 3, D, "F10");
  // Turning straight back in the 99th step runs into the cell of the 97th.
  WinLevelOne(collisionWhenWinning).KeyInPass(0, 99, D, "Right");
  collisionWhenWinning.KeyInPass(30000, 1, D, "F10");
  WinLevelOne(collisionBeforeWinning).KeyInPass(0, 98, D, "Right");
  collisionBeforeWinning.At(30000, "key Enter").KeyInPass(30000, 1, D, "F10");
  f10AtTheWall.KeyInPass(0, 1, D, "Right").KeyInPass(0, ArenaColumns - 40, D, "F10");
  WinLevelOne(lostInLevelTwo).KeyInPass(30000, 1, D, "Up").At(50000, "key Enter");
  lostInLevelTwo.KeyInPass(50000, 1, D, "Right").KeyInPass(50000, 3, D, "F10");
  // The Enter lands at the end of the second pause: the life-lost screen takes it only
  // if the life ended there, and the F10 of the next life comes right after it.
  otherKeyFirst.At(0, "key F1").At(300, "key Enter").At(350, "key F10");

  const struct {
    const char* what;
    const Timeline& script;
    int16_t level, lives, stepCount, headX, headY;
    uint64_t endTime;
  } cases[] = {
      {"F10 in the pass that wins a level is forgotten", f10WhenWinning, 2, 5, 4, 43, 40, 30600},
      {"a collision in the pass that wins a level costs no life", collisionWhenWinning, 2, 5, 2,
       40, 40, 30200},
      {"a collision one pass earlier costs a life", collisionBeforeWinning, 1, 4, 2, 40, 40,
       30200},
      {"F10 in the pass that reaches a wall costs no life", f10AtTheWall, 1, 5, 64, 103, 40,
       12600},
      {"after a lost life the same level starts again with step count 1", lostInLevelTwo, 2, 4,
       4, 43, 40, 50600},
      {"another extended key before any direction loses the life in two steps", otherKeyFirst,
       1, 4, 2, 40, 40, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.script.Text());
    ASSERT_TRUE(PlayGame(1));
    EXPECT_EQ(Game.Play.Level, c.level);
    EXPECT_EQ(Game.Play.LevelTarget, c.level == 1 ? 100 : 200);
    EXPECT_EQ(Game.Play.Lives, c.lives);
    EXPECT_EQ(Game.Play.StepCount, c.stepCount);
    EXPECT_EQ(Game.Play.HeadX, c.headX);
    EXPECT_EQ(Game.Play.HeadY, c.headY);
    EXPECT_EQ(PC.Now(), c.endTime);
  }
}

class LifeLostTest : public GameTest {
 protected:
  // What the life-lost screen should look like: drawn here with the settings the play
  // screen leaves, compared above the status strip (where the pointer stays).
  void ExpectLifeLostScreen(const Image& shot, const std::vector<std::string>& lines) {
    ASSERT_TRUE(shot.Valid());
    Graphics.SetBkColor(0);
    Graphics.ClearDevice();
    Graphics.SetTextStyle(TriplexFont, 0, 1);
    Graphics.SetTextJustify(1, 2);
    DrawWindow(10, 190, 630, 290, 2, 1, 3, "", false);
    const int ys[] = {200, 220, 260};
    for (std::size_t i = 0; i < lines.size(); ++i) Graphics.OutTextXY(320, ys[i], lines[i]);
    int wrong = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        wrong += shot.At(x, y) != VgaColour(Graphics.PixelAt(x, y));
    EXPECT_EQ(wrong, 0) << "first line: " << Cp437ToUtf8(lines[0]);
    // The band and its text are there at all.
    EXPECT_EQ(shot.At(10, 190), VgaColour(15));
    EXPECT_EQ(shot.At(630, 290), VgaColour(8));
    EXPECT_EQ(shot.At(20, 280), VgaColour(2));
    EXPECT_EQ(shot.At(20, 100), VgaColour(0));
  }
};

TEST_F(LifeLostTest, FiveLostLivesEndTheGameWithTheFinalScreenAndOneMorePlayScreen) {
  constexpr int Delay = 20;
  constexpr uint64_t LifeLength = 10000;
  Timeline script;
  for (int life = 0; life < 5; ++life) {
    const uint64_t start = life * LifeLength;
    script.KeyInPass(start, 1, Delay, "Right")
        .At(start + LifeLength, "screenshot " + shots + "/lost" + std::to_string(life) + ".png")
        .At(start + LifeLength, "key Enter");
  }
  Start(script.Text());
  Game.PlayerName = "Anna";
  ASSERT_TRUE(PlayGame(5));
  EXPECT_EQ(Game.Play.Lives, 0);
  EXPECT_EQ(Game.Play.Level, 1);
  EXPECT_FALSE(MouseDriverChip.PointerVisible());
  // The play screen once more, after the last Enter.
  EXPECT_EQ(Graphics.PixelAt(5, 5), 1);
  EXPECT_EQ(Graphics.PixelAt(10, 10), 8);
  EXPECT_EQ(Graphics.PixelAt(300, 200), 0);
  const Screen finalScreen = Graphics.Pixels();

  for (int life = 0; life < 5; ++life) {
    SCOPED_TRACE("life " + std::to_string(life + 1));
    const Image shot = ReadPng(shots + "/lost" + std::to_string(life) + ".png");
    const int left = 4 - life;
    if (left > 0) {
      ExpectLifeLostScreen(shot, {"Das war`s wohl, Anna!",
                                  "Sie haben aber noch " + std::to_string(left) + " Leben.",
                                  RestartLine});
    } else {
      ExpectLifeLostScreen(shot, {"Das war`s wohl endg\x81ltig, Anna!",
                                  TooOftenLine, BackToMenuLine});
    }
    // The pointer stays shown in the status strip.
    EXPECT_EQ(shot.At(321, 401), VgaColour(15));
  }
  ExpectCounters({{"Leben", 515, 1, 0}, {"Punkte", 278, 4, 64}},
                 [&](int x, int y) { return finalScreen[y * ScreenWidth + x]; });
}

TEST_F(LifeLostTest, LinesJoinTheNameAndAreCutAt255Characters) {
  std::string longName;
  while (longName.size() < 300) longName += "Wilhelmina ";
  const struct {
    std::string name;
    int16_t lives;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 1,
       {"Das war`s wohl, !", "Sie haben aber noch 1 Leben.",
        RestartLine}},
      {longName, 2,
       {"Das war`s wohl, " + longName.substr(0, 255 - 16), "Sie haben aber noch 2 Leben.",
        RestartLine}},
      {longName, 0,
       {"Das war`s wohl endg\x81ltig, " + longName.substr(0, 255 - 26),
        TooOftenLine, BackToMenuLine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("lives " + std::to_string(c.lives) + ", name of " +
                 std::to_string(c.name.size()));
    Start("screenshot " + shots + "/lost.png\nkey Enter\n");
    Game.PlayerName = c.name;
    DrawStatusPanel();
    Game.Play.Lives = c.lives;
    ShowLifeLost();
    // Afterwards the screen is cleared.
    EXPECT_TRUE(std::all_of(Graphics.Pixels().begin(), Graphics.Pixels().end(),
                            [](uint8_t p) { return p == 0; }));
    ExpectLifeLostScreen(ReadPng(shots + "/lost.png"), c.lines);
  }
}

TEST_F(GameTest, PlayScreenFrameWindowsAndPanels) {
  Start("");
  Game.Play.Level = 12;
  Game.Play.StepCount = 345;
  Game.Play.Lives = 3;
  Game.Play.Difficulty = 4;
  DrawStatusPanel();
  // The blue full-screen window and the black sunken arena frame.
  EXPECT_EQ(Graphics.PixelAt(0, 0), 15);
  EXPECT_EQ(Graphics.PixelAt(0, 300), 15);
  EXPECT_EQ(Graphics.PixelAt(5, 5), 1);
  EXPECT_EQ(Graphics.PixelAt(639, 479), 1);
  EXPECT_EQ(Graphics.PixelAt(300, 10), 8);
  EXPECT_EQ(Graphics.PixelAt(10, 200), 8);
  EXPECT_EQ(Graphics.PixelAt(300, 395), 15);
  EXPECT_EQ(Graphics.PixelAt(630, 200), 15);
  EXPECT_EQ(Graphics.PixelAt(300, 200), 0);
  EXPECT_EQ(Graphics.PixelAt(9, 200), 1);
  EXPECT_EQ(Graphics.PixelAt(300, 400), 1);
  // The six captioned fields with their sunken number panels.
  const struct {
    int x1, x2, px1, px2;
  } fields[] = {{10, 70, 15, 65},     {80, 210, 85, 205},   {220, 300, 225, 295},
                {490, 550, 495, 545}, {310, 480, 315, 475}, {560, 630, 565, 625}};
  for (const auto& f : fields) {
    SCOPED_TRACE("field at x " + std::to_string(f.x1));
    EXPECT_EQ(Graphics.PixelAt(f.x1, 440), 15);
    EXPECT_EQ(Graphics.PixelAt(f.x2, 440), 8);
    EXPECT_EQ(Graphics.PixelAt(f.x1 + 3, 470), 8);
    EXPECT_EQ(Graphics.PixelAt(f.x1 + 3, 424), 3);
    EXPECT_EQ(Graphics.PixelAt(f.x1 + 3, 468), 2);
    EXPECT_EQ(Graphics.PixelAt(f.px1, 448), 8);
    EXPECT_EQ(Graphics.PixelAt(f.px2, 448), 15);
    EXPECT_EQ(Graphics.PixelAt(f.px1 + 2, 462), 3);
  }
  EXPECT_EQ(Graphics.PixelAt(75, 440), 1);
  EXPECT_TRUE(MouseDriverChip.PointerVisible());
  const Screen shown = Graphics.Pixels();
  ExpectCounters({{"Level", 50, 3, 12},
                  {"ben\x94tigte P.", 161, 4, 0},
                  {"Punkte", 278, 4, 345},
                  {"Punkte insgesamt", 435, 7, 0},
                  {"Leben", 515, 1, 3},
                  {"Schw.", 590, 1, 4}},
                 [&](int x, int y) { return shown[y * ScreenWidth + x]; });
}

TEST_F(GameTest, FirstPlayScreenShowsTheNewGameAndTheFirstStepItsCounters) {
  constexpr int Delay = 100;  // difficulty 2
  Timeline script;
  script.At(0, "screenshot " + shots + "/start.png")
      .At(0, "move 100 100")
      .KeyInPass(0, 1, Delay, "Right")
      .At(Delay + 1, "screenshot " + shots + "/step.png")  // after the first step's numbers
      .KeyInPass(0, 2, Delay, "F10");
  Start(script.Text());
  // What a previous game may have left.
  Game.Play.Level = 3;
  Game.Play.Lives = 0;
  Game.Play.StepCount = 57;
  ASSERT_TRUE(PlayGame(2));

  const Image start = ReadPng(shots + "/start.png");
  const Image step = ReadPng(shots + "/step.png");
  ASSERT_TRUE(start.Valid());
  ASSERT_TRUE(step.Valid());
  // The pointer cannot leave the strip below the arena: (100, 100) becomes (100, 400).
  EXPECT_EQ(MouseDriverChip.Y(), 400);
  EXPECT_EQ(step.At(100, 400), VgaColour(0));
  EXPECT_EQ(step.At(101, 401), VgaColour(15));
  EXPECT_EQ(step.At(100, 399), VgaColour(1));
  // The first body cell, in the interleave look.
  for (int y = CellTop(40); y <= CellTop(40) + 5; ++y)
    for (int x = CellLeft(41); x <= CellLeft(41) + 5; ++x)
      EXPECT_EQ(step.At(x, y), VgaColour(BodyLookAt(x, y))) << x << ", " << y;

  ExpectCounters({{"Level", 50, 3, 1}, {"Punkte", 278, 4, 1}, {"Leben", 515, 1, 5},
                  {"Schw.", 590, 1, 2}},
                 [&](int x, int y) { return IndexShown(start, x, y); });
  ExpectCounters({{"Level", 50, 3, 1}, {"Punkte", 278, 4, 98}, {"Leben", 515, 1, 5},
                  {"Schw.", 590, 1, 2}},
                 [&](int x, int y) { return IndexShown(step, x, y); });
}

}  // namespace
