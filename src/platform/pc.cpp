#include "platform/pc.h"

EmulatedPc ThePc;

Machine& PC = ThePc.machine;
GraphicsDevice& Graphics = ThePc.graphics;
ConsoleService& Console = ThePc.console;
MouseDriver& MouseDriverChip = ThePc.mouse;

void ResetPc() {
  PC.Detach();
  Graphics.Reset();
  Console.Reset();
  MouseDriverChip.Reset();
}
