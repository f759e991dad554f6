/*
 * Holds the single emulated PC; resetting works in place, part by part.
 */
#include "platform/pc.h"

EmulatedPc ThePc;

void ResetPc() {
  PC.Detach();
  Graphics.Reset();
  Console.Reset();
  MouseDriverChip.Reset();
}
