// The emulated PC as one value: the machine (its clock, keyboard and host), the
// graphics device, the DOS console and the mouse driver. The program's rooms reach its
// parts by their own names (PC, Graphics, Console, MouseDriverChip), which name the
// parts of this one value.
#pragma once

#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"

struct EmulatedPc {
  Machine machine;
  GraphicsDevice graphics;
  ConsoleService console;
  MouseDriver mouse;
};

extern EmulatedPc ThePc;

// The whole PC back to its state at power-on, its host and session tools detached
// (their outputs ended): for another run in the same process (tests, the fuzzer).
void ResetPc();
