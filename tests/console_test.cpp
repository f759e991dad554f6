/*
 * Drives the console with scripted key presses and checks what the program reads, what reaches the
 * transcript and which pixels appear. Each fixture test calls StartMachine before it touches
 * Console, since the script is the source of its keys. With false as the second argument the echo
 * goes to the transcript; without it the console draws over the graphics screen. Calls expected to
 * end the program run inside ExitCodeOf, which hands back the exit code so that the test can go
 * on. One test runs the whole program instead and checks its exit code and error text.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "support/headless_fixture.h"
#include "support/program_run.h"

namespace {

class ConsoleTest : public HeadlessTest {};

// Two lines per case, because Ctrl-D and Ctrl-F take characters from the line entered before. A
// script that opens with "key Enter" makes that earlier line empty.
struct LineCase {
  const char* name;
  std::string script;     // keys for a first line and the line under test
  std::string previous;   // the first line, typed before
  std::string expected;   // the line under test
  // Each erased character shows as "\b \b": step back, overwrite with a blank, step back again.
  std::string echo;       // the transcript of both lines
};

std::string Keys(std::initializer_list<const char*> names) {
  std::string script;
  for (const char* name : names) script += std::string("key ") + name + "\n";
  return script;
}

TEST_F(ConsoleTest, ReadLineEditsAsTheLineEditorDoes) {
  const std::string abc = Keys({"a", "b", "c"});
  const std::string hello = "type hello\nkey Enter\n";
  // Recall goes by position: after "hello", two Ctrl-D give "he", while x and then Ctrl-F give
  // "xello", the x standing in for the h. Text already longer than the old line gains nothing.
  const LineCase cases[] = {
      {"plain", "key Enter\n" + abc + "key Enter\n", "", "abc", "\nabc\n"},
      {"backspace", "key Enter\n" + abc + Keys({"Backspace", "d", "Enter"}), "", "abd",
       "\nabc\b \bd\n"},
      {"ctrl-s", "key Enter\n" + abc + Keys({"Ctrl-S", "Ctrl-S", "Enter"}), "", "a",
       "\nabc\b \b\b \b\n"},
      {"backspace on empty", "key Enter\n" + Keys({"Backspace", "x", "Enter"}), "", "x", "\nx\n"},
      {"esc", "key Enter\n" + abc + Keys({"Esc", "x", "Enter"}), "", "x",
       "\nabc\b \b\b \b\b \bx\n"},
      {"ctrl-a", "key Enter\n" + abc + Keys({"Ctrl-A", "Enter"}), "", "", "\nabc\b \b\b \b\b \b\n"},
      {"ctrl-d", hello + Keys({"Ctrl-D", "Ctrl-D", "Enter"}), "hello", "he", "hello\nhe\n"},
      {"ctrl-f", hello + Keys({"x", "Ctrl-F", "Enter"}), "hello", "xello", "hello\nxello\n"},
      {"ctrl-f past the old line", hello + "type hello there\n" + Keys({"Ctrl-F", "Enter"}),
       "hello", "hello there", "hello\nhello there\n"},
      {"control and extended keys ignored", "key Enter\n" + Keys({"Tab", "Up", "F10", "q", "Enter"}),
       "", "q", "\nq\n"},
      {"umlaut", "key Enter\ntype Jürgen\nkey Enter\n", "", "J\x81rgen", "\nJürgen\n"},
      {"characters code page 437 lacks", "key Enter\nkey €\ntype a€b\nkey Enter\n", "", "ab",
       "\nab\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartMachine(c.script, false);
    std::string first, line;
    Console.ReadLine(&first, 255);
    Console.ReadLine(&line, 255);
    EXPECT_EQ(first, c.previous);
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(transcript, c.echo);
    // The fixture's own TearDown comes only after the whole test, so each case ends its machine
    // here; after the last case it therefore runs twice.
    TearDown();
  }
}

TEST_F(ConsoleTest, ReadLineKeeps126CharactersAndCutsToTheDestination) {
  // Of the 130 characters typed the last 4 are dropped, yet Enter still ends the line.
  StartMachine("type " + std::string(130, 'n') + "\nkey Enter\ntype abcdef\nkey Enter\n", false);
  std::string line;
  Console.ReadLine(&line, 255);
  EXPECT_EQ(line, std::string(126, 'n'));
  Console.ReadLine(&line, 3);
  EXPECT_EQ(line, "abc");
}

TEST_F(ConsoleTest, ExtendedKeyComesInTwoReads) {
  StartMachine("key Up\nkey a\n", false);
  EXPECT_EQ(Console.ReadKey(), 0);
  // The second half of the key still counts as a waiting key.
  EXPECT_TRUE(Console.KeyAvailable());
  EXPECT_EQ(Console.ReadKey(), 72);
  EXPECT_EQ(Console.ReadKey(), 'a');
}

TEST_F(ConsoleTest, FullKeyboardBufferLosesKeys) {
  std::string script;
  for (char c = 'a'; c < 'a' + 17; ++c) script += std::string("key ") + c + "\n";
  // The buffer holds 15 keys, so p and q are lost. The wait holds Z back until there is room
  // again; the 16th read gets it.
  script += "wait 10\nkey Z\n";
  StartMachine(script, false);
  Console.Delay(1);  // the 17 keys arrive while nothing reads them
  std::string read;
  for (int i = 0; i < 16; ++i) read += static_cast<char>(Console.ReadKey());
  EXPECT_EQ(read, "abcdefghijklmnoZ");
}

TEST_F(ConsoleTest, CtrlBreakEndsTheNextReadWithCaretC) {
  StartMachine("key x\nkey Ctrl-Break\nkey y\n", false);
  Console.Delay(1);
  EXPECT_TRUE(Console.KeyAvailable());  // a key test does not react
  // The x was queued before the break, yet the read ends the program instead of returning it.
  EXPECT_EQ(ExitCodeOf([] { Console.ReadKey(); }), 255);
  EXPECT_EQ(transcript, "^C\n");
  EXPECT_TRUE(PC.Keys().Empty());
}

TEST_F(ConsoleTest, CtrlBreakEndsTheNextTextOutput) {
  StartMachine("key Ctrl-Break\n", false);
  Console.Delay(1);
  EXPECT_EQ(ExitCodeOf([] { Console.WriteText("never"); }), 255);
  EXPECT_EQ(transcript, "^C\n");
}

TEST_F(ConsoleTest, WaitingWithNoScriptLeftEndsTheRun) {
  StartMachine("key a\n", false);
  EXPECT_EQ(Console.ReadKey(), 'a');
  EXPECT_EQ(ExitCodeOf([] { Console.ReadKey(); }), 3);
}

TEST_F(ConsoleTest, TextScreenWrapsAndScrolls) {
  StartMachine("", false);
  // The line ends after rows 25 and 26 each scroll by one, which leaves "row 3" on top.
  for (int row = 1; row <= 26; ++row) {
    Console.WriteText("row " + std::to_string(row));
    Console.WriteLineEnd();
  }
  // A reference to the live screen: the check after clearing reads through it too.
  const auto& screen = Console.TextScreen();
  EXPECT_EQ(screen[0].character, 'r');
  EXPECT_EQ(screen[4].character, '3');  // rows 1 and 2 scrolled away
  EXPECT_EQ(Console.CursorRow(), 25);
  Console.SetTextCursor(81, 1);  // outside the screen: ignored
  EXPECT_EQ(Console.CursorRow(), 25);
  Console.ClearTextScreen();
  EXPECT_EQ(Console.CursorColumn(), 1);
  EXPECT_EQ(Console.CursorRow(), 1);
  EXPECT_EQ(screen[4].character, ' ');
}

TEST_F(ConsoleTest, EchoOverGraphicsUsesTextCellsAndStaysOnTheLastRow) {
  StartMachine("key W\nkey Backspace\nkey V\nkey Enter\nkey Enter\n");
  Graphics.SetFillStyle(1, 4);
  Graphics.Bar(0, 0, 639, 479);
  // Column 30, row 16 in 8 by 16 cells is x = 29 * 8 = 232, y = 15 * 16 = 240.
  Console.SetTextCursor(30, 16);
  Console.ReadLine(nullptr, 0);
  // 'V' in colour 7 on colour 0 in the cell at (232, 240); the cell after it untouched.
  int ink = 0, paper = 0;
  for (int y = 240; y < 256; ++y) {
    for (int x = 232; x < 240; ++x) {
      uint8_t pixel = Graphics.PixelAt(x, y);
      ink += pixel == 7;
      paper += pixel == 0;
    }
  }
  EXPECT_GT(ink, 10);
  // All 8 * 16 pixels are ink or paper, so neither the fill colour 4 nor another colour is left in
  // the cell.
  EXPECT_EQ(ink + paper, 128);
  EXPECT_EQ(Graphics.PixelAt(240, 248), 4);
  EXPECT_EQ(Console.CursorRow(), 17);
  EXPECT_TRUE(transcript.empty());  // no echo on stdout while graphics are on

  // The script's second Enter is read on the bottom row, where the cursor cannot move further
  // down.
  Console.SetTextCursor(1, 25);
  Console.ReadLine(nullptr, 0);
  EXPECT_EQ(Console.CursorRow(), 25);
}

TEST(ConsoleErrorTest, ClosedStandardOutputGivesTheRuntimeErrorReport) {
  ProgramResult run = RunZwirbel({"--headless", "--script", "/dev/null"}, "", true);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.err, "Runtime error 101 at 0001:0A21.\n");
}

}  // namespace

namespace {

TEST_F(ConsoleTest, TextModeShowsTheCursorUnderItsCell) {
  StartMachine("", false);
  Console.WriteText("ab");
  const Frame frame = PC.Compose();
  // 25 rows of 16 pixels; the fixed coordinates below rely on this unscaled height.
  ASSERT_EQ(frame.height, 400);
  for (int x = 16; x < 24; ++x) {
    EXPECT_EQ(ShownColour(frame, x, 14), VgaColour(7));  // column 3, row 1: the last two rows
    EXPECT_EQ(ShownColour(frame, x, 15), VgaColour(7));
    EXPECT_EQ(ShownColour(frame, x, 13), VgaColour(0));
  }
  EXPECT_EQ(ShownColour(frame, 28, 15), VgaColour(0));  // nowhere else
}

}  // namespace
