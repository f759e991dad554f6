// The emulated PC as one value: the machine (its clock, keyboard and host), the
// graphics device, the DOS console and the mouse driver.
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

// Its parts by the names the program's rooms use. Bound at compile time, so that a
// call reaches its part as directly as a global of its own would.
inline constexpr Machine& PC = ThePc.machine;
inline constexpr GraphicsDevice& Graphics = ThePc.graphics;
inline constexpr ConsoleService& Console = ThePc.console;
inline constexpr MouseDriver& MouseDriverChip = ThePc.mouse;

// The whole PC back to its state at power-on, its host and session tools detached
// (their outputs ended): for another run in the same process (tests, the fuzzer).
void ResetPc();
