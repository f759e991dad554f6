// The emulated PC as one value (platform/pc.h): one reset brings every part of it back.
#include <gtest/gtest.h>

#include "hosts/hosts.h"
#include "platform/pc.h"

namespace {

// Every part used as a run uses it (graphics on, text written, the pointer shown and
// moved, a button held, keys waiting, machine time gone by), then one reset: the PC
// is as at power-on, and shows what it showed then.
TEST(EmulatedPcTest, OneResetBringsEveryPartBackToPowerOn) {
  ResetPc();
  PC.Attach(MakeHeadlessHost(LocalDateTime{}), nullptr);
  const Frame atPowerOn = PC.Compose();
  Console.WriteText("Zwirbel");
  Graphics.InitGraph(9, 2, ZWIRBEL_DATA_DIR);
  Graphics.SetBkColor(3);
  Graphics.ClearDevice();
  MouseRegisters show{1};
  MouseDriverChip.Interrupt(show);
  PC.MovePointer(10, 20);
  PC.SetButtons(1);
  PC.PressKey(0x1E, 'a');
  PC.Delay(100);

  ResetPc();
  PC.Attach(MakeHeadlessHost(LocalDateTime{}), nullptr);
  EXPECT_FALSE(Graphics.InGraphicsMode());
  EXPECT_FALSE(MouseDriverChip.PointerVisible());
  EXPECT_EQ(MouseDriverChip.X(), 320);
  EXPECT_EQ(MouseDriverChip.Y(), 240);
  EXPECT_EQ(MouseDriverChip.Buttons(), 0);
  EXPECT_TRUE(PC.Keys().Empty());
  EXPECT_EQ(PC.Now(), 0u);
  const Frame shown = PC.Compose();
  EXPECT_TRUE(shown.width == atPowerOn.width && shown.height == atPowerOn.height &&
              shown.rgb == atPowerOn.rgb)
      << "the text screen as at power-on";
  ResetPc();
}

}  // namespace
