// The emulated mouse driver and the mouse and keyboard service over it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "input/mouse_keyboard.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "support/headless_fixture.h"

namespace {

// The arrow as the player sees it: '#' black (index 0), 'o' white (15), '.' unchanged.
const std::array<std::string, 16> ArrowPicture = {
    "##..............", "#o#.............", "#oo#............", "#ooo#...........",
    "#oooo#..........", "#ooooo#.........", "#oooooo#........", "#ooooooo#.......",
    "#oooooooo#......", "#ooooooooo#.....", "#oooooooooo#....", "#####oo#####....",
    "....#ooo#.......", ".....#oo##......", ".....#ooo#......", "......####......"};

class MouseTest : public HeadlessTest {
 protected:
  // The tests work on the global PC and MouseDriverChip, so the machine is started before each
  // test, not once for them all.
  void SetUp() override { StartMachine(); }

  // Goes through PollInput, which fills a state handed in by reference and takes a waiting key out
  // of the buffer. A test therefore calls it once for each key it expects.
  InputState Poll() {
    InputState state;
    PollInput(state);
    return state;
  }

  // Function 3 alone: reads the pointer without the poll's input check, which
  // would take a second check with nothing new as the program waiting.
  static MouseRegisters ReadMouse() {
    // ax carries the function number in, and the driver answers in the same registers: cx is the
    // column, dx the row.
    MouseRegisters registers{3};
    MouseDriverChip.Interrupt(registers);
    return registers;
  }
};

TEST_F(MouseTest, ResetAnswersWithTwoButtonsAndHidesThePointer) {
  MouseShow();
  // All registers zero means ax = 0, the driver's reset. The MouseShow before it is needed, or a
  // hidden pointer afterwards would prove nothing.
  MouseRegisters registers{};
  MouseDriverChip.Interrupt(registers);
  EXPECT_EQ(registers.ax, 0xFFFF);
  EXPECT_EQ(registers.bx, 2);
  EXPECT_FALSE(MouseDriverChip.PointerVisible());
  EXPECT_TRUE(MouseReset());
  const InputState state = Poll();
  // The reset also puts the pointer in the middle of the 640 by 480 screen.
  EXPECT_EQ(state.x, 320);
  EXPECT_EQ(state.y, 240);
}

TEST_F(MouseTest, PointerShowsOnlyWhileTheCounterIsZero) {
  struct Case {
    std::string calls;  // s show, h hide, r reset
    bool shown;
  };
  // The counter stands at -1 after a reset; a show raises it, but not above 0, and a hide lowers
  // it. So "ssh" goes 0, 0, -1 and ends hidden: the second show is not saved up. "hhss" goes -2,
  // -3, -2, -1 and is still hidden, and one more show, as in "hhsss", reaches 0.
  const std::vector<Case> cases = {
      {"", false},    {"s", true},     {"ss", true},    {"ssh", false}, {"hs", false},
      {"hss", true},  {"shs", true},   {"hhss", false}, {"sr", false},  {"hhsss", true},
      {"srs", true},
  };
  for (const Case& c : cases) {
    // Brings the counter back to its start, so that no case inherits the hides of the one before.
    MouseReset();
    for (char call : c.calls) {
      if (call == 's') MouseShow();
      if (call == 'h') MouseHide();
      if (call == 'r') MouseReset();
    }
    EXPECT_EQ(MouseDriverChip.PointerVisible(), c.shown) << "calls \"" << c.calls << "\"";
  }
}

TEST_F(MouseTest, PointerStaysWithinTheLimitsBothEndsIncluded) {
  struct Case {
    int16_t x1, y1, x2, y2;  // the range; x1 < 0: the reset's own limits
    bool warp;               // MouseMoveTo, else the host pointer moves
    int toX, toY;
    int expectX, expectY;
  };
  // Limits clamp each axis by itself: with rows 400 to 480, a move to (100, 50) ends at (100,
  // 400). An upper limit of 640 lets the pointer stand one past the last pixel column, 639, which
  // is where the reset's own limits stop.
  const std::vector<Case> cases = {
      {0, 0, 640, 480, false, 700, 900, 640, 480},
      {0, 0, 640, 480, false, -20, -1, 0, 0},
      {0, 400, 640, 480, false, 100, 50, 100, 400},
      {0, 400, 640, 480, false, 100, 470, 100, 470},
      {0, 0, 640, 480, true, 30, 200, 30, 200},
      {0, 400, 640, 480, true, 30, 200, 30, 400},
      {0, 0, 640, 480, true, 1000, -5, 640, 0},
      {640, 480, 0, 0, false, 641, 481, 640, 480},  // limits given the wrong way round
      {-1, -1, -1, -1, false, 1000, 1000, 639, 479},
  };
  for (const Case& c : cases) {
    // Undoes the limits of the case before as well. The last case depends on it: it expects 639
    // and 479 although the range set just before reached 640 and 480.
    MouseReset();
    if (c.x1 >= 0) MouseSetRange(c.x1, c.y1, c.x2, c.y2);
    if (c.warp) {
      MouseMoveTo(static_cast<int16_t>(c.toX), static_cast<int16_t>(c.toY));
    } else {
      PC.MovePointer(c.toX, c.toY);
    }
    const MouseRegisters mouse = ReadMouse();
    EXPECT_EQ(mouse.cx, c.expectX) << "range " << c.x1 << "," << c.y1 << "," << c.x2 << ","
                                   << c.y2 << " to " << c.toX << "," << c.toY;
    EXPECT_EQ(mouse.dx, c.expectY) << "range " << c.x1 << "," << c.y1 << "," << c.x2 << ","
                                   << c.y2 << " to " << c.toX << "," << c.toY;
  }
}

TEST_F(MouseTest, NewLimitsMoveThePointerInsideAtOnce) {
  MouseReset();
  // The reset left the pointer at (320, 240), above the new range, so row 400 is reached without
  // any move. The second range then pulls it from (320, 400) to (100, 100).
  MouseSetRange(0, 400, 640, 480);
  EXPECT_EQ(ReadMouse().dx, 400);
  MouseSetRange(0, 0, 100, 100);
  const MouseRegisters mouse = ReadMouse();
  EXPECT_EQ(mouse.cx, 100);
  EXPECT_EQ(mouse.dx, 100);
}

TEST_F(MouseTest, ArrowLaysItsMasksOverThePaletteIndices) {
  MouseReset();
  MouseSetCursor(ArrowCursor);
  MouseSetRange(0, 0, 640, 480);
  MouseMoveTo(100, 50);
  std::vector<uint8_t> picture(ScreenWidth * ScreenHeight);
  // The values run from 3 to 9, so no pixel is already 0 or 15 and every black or white arrow
  // pixel must really have been drawn.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 7 + 3);
  const std::vector<uint8_t> before = picture;
  // Draws into the caller's buffer in place, hence the copy taken before. It draws although no
  // MouseShow was made after the reset.
  MouseDriverChip.DrawPointer(picture.data(), ScreenWidth, ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * ScreenWidth + x);
      const bool inShape = x >= 100 && x < 116 && y >= 50 && y < 66;
      // The arrow's hot spot is its top left corner, so its picture starts exactly at the pointer.
      // inShape also keeps the indices into ArrowPicture within 0 to 15.
      const char look = inShape ? ArrowPicture[y - 50][x - 100] : '.';
      const uint8_t expected = look == '#' ? 0 : look == 'o' ? 15 : before[i];
      ASSERT_EQ(picture[i], expected) << "at " << x << "," << y;
    }
  }
}

TEST_F(MouseTest, ArrowOverColourZeroShowsTheBackgroundColourThrough) {
  MouseReset();
  MouseSetCursor(ArrowCursor);
  MouseMoveTo(200, 300);
  Graphics.SetBkColor(10);
  Graphics.ClearDevice();
  MouseShow();
  const Frame frame = PC.Compose();
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      // Black arrow pixels are index 0, shown like every index 0 in the background colour.
      const uint32_t expected = ArrowPicture[row][column] == 'o' ? VgaColour(15) : VgaColour(10);
      ASSERT_EQ(ShownColour(frame, 200 + column, 300 + row), expected) << column << "," << row;
    }
  }
  MouseHide();
  // This pixel is row 1, column 1 of the arrow, white while the pointer showed, so finding the
  // background there proves that the arrow is gone.
  EXPECT_EQ(ShownColour(PC.Compose(), 201, 301), VgaColour(10));
}

TEST_F(MouseTest, ShapeHotSpotAndClippingAtTheScreenEdge) {
  CursorShape block{};
  // The screen mask is ANDed and the cursor mask XORed: colour 4 becomes 0, then 15. The whole 16
  // by 16 block is thus solid white and its edges can be checked pixel by pixel.
  block.screenMask.fill(0);
  block.cursorMask.fill(0xFFFF);
  block.hotSpotX = 3;
  block.hotSpotY = 2;
  MouseReset();
  MouseSetCursor(block);
  MouseSetRange(0, 0, 640, 480);
  // The hot spot (3, 2) is subtracted from the pointer. At (1, 1) the block starts at (-2, -1) and
  // loses its left columns and top row; at (638, 479) it starts at (635, 477), and only 5 columns
  // and 3 rows are left on the screen.
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{638, 479}}) {
    MouseMoveTo(static_cast<int16_t>(x), static_cast<int16_t>(y));
    std::vector<uint8_t> picture(ScreenWidth * ScreenHeight, 4);
    MouseDriverChip.DrawPointer(picture.data(), ScreenWidth, ScreenHeight);
    int white = 0;
    for (int py = 0; py < ScreenHeight; ++py) {
      for (int px = 0; px < ScreenWidth; ++px) {
        const bool inShape = px >= x - 3 && px < x + 13 && py >= y - 2 && py < y + 14;
        const uint8_t pixel = picture[static_cast<std::size_t>(py * ScreenWidth + px)];
        ASSERT_EQ(pixel, inShape ? 15 : 4) << "pointer " << x << "," << y << " pixel " << px << "," << py;
        white += pixel == 15;
      }
    }
    EXPECT_GT(white, 0);
  }
}

TEST_F(MouseTest, WithoutADriverTheMouseCallsDoNothing) {
  MouseDriverChip.SetInstalled(false);
  // The host pointer and buttons get values other than zero first, so the zeros expected from the
  // poll below show that none of this gets through.
  PC.MovePointer(50, 60);
  PC.SetButtons(1);
  EXPECT_FALSE(MouseReset());
  MouseSetCursor(ArrowCursor);
  MouseSetRange(0, 400, 640, 480);
  MouseMoveTo(30, 200);
  MouseShow();
  EXPECT_FALSE(MouseDriverChip.PointerVisible());
  EXPECT_EQ(MouseDriverChip.Shape().screenMask, PointerShape{}.screenMask);
  const InputState state = Poll();
  EXPECT_EQ(state.key, NoKey);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.y, 0);
  EXPECT_EQ(state.buttons, 0);
  // Without a driver nothing answers the interrupt: ax stays 0 instead of turning into 0xFFFF, and
  // bx keeps its 7.
  MouseRegisters registers{0, 7, 8, 9, nullptr};
  MouseDriverChip.Interrupt(registers);
  EXPECT_EQ(registers.ax, 0);
  EXPECT_EQ(registers.bx, 7);
}

TEST_F(MouseTest, PollWithNoKeyStillReadsTheMouse) {
  MouseReset();
  MouseSetRange(0, 0, 640, 480);
  PC.MovePointer(12, 34);
  PC.SetButtons(3);
  const InputState state = Poll();
  EXPECT_EQ(state.key, NoKey);
  // The key is a signed 16-bit number, so NoKey is -16. That keeps it apart from the key codes,
  // which are positive.
  EXPECT_EQ(static_cast<uint16_t>(state.key), 0xFFF0);
  EXPECT_EQ(state.x, 12);
  EXPECT_EQ(state.y, 34);
  EXPECT_EQ(state.buttons, 3);
}

TEST_F(MouseTest, PollCodesPlainAndExtendedKeys) {
  struct Case {
    uint8_t scanCode, character;
    int16_t key;
  };
  // A key with a character gives that character's code, and its scan code does not count. With
  // character 0 the code is 300 plus the scan code: Up is 0x48 = 72, so 372, and F12 is 0x86 =
  // 134, so 434. 0x84 must come out as 132, not as a negative number.
  const std::vector<Case> cases = {
      {0x1E, 'a', 97}, {0x48, 0, 372}, {0x44, 0, 368}, {0x28, 0x84, 0x84},  // a, Up, F10, ä
      {0x1C, 13, 13},  {0x86, 0, 434},                                      // Enter, F12
  };
  for (const Case& c : cases) {
    PC.PressKey(c.scanCode, c.character);
    EXPECT_EQ(Poll().key, c.key) << "scan " << int{c.scanCode} << " char " << int{c.character};
  }
}

TEST_F(MouseTest, KeysTypedBeforeAPollComeOutOnePerPoll) {
  PC.PressKey(0x1E, 'a');
  PC.PressKey(0x30, 'b');
  EXPECT_EQ(Poll().key, 'a');
  // The first poll took only 'a'; 'b' must still be waiting in the buffer.
  EXPECT_EQ(PC.Keys().Size(), 1u);
  EXPECT_EQ(Poll().key, 'b');
  EXPECT_EQ(Poll().key, NoKey);
}

}  // namespace
