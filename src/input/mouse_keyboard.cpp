/*
 * Wraps the mouse driver's numbered functions as plain calls and polls keyboard and mouse into one
 * InputState. Every mouse request passes through CallMouse, which hands a register set to the
 * driver and returns it with the answers.
 */
#include "input/mouse_keyboard.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"

// A clear screen mask bit blacks out the pixel, then a set cursor mask bit inverts it: in row 1,
// 0x1FFF clears three pixels and 0x4000 turns the middle one white, leaving a black outline.
const CursorShape ArrowCursor = {
    {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
     0x003F, 0x001F, 0x000F, 0x000F, 0xF07F, 0xF83F, 0xF83F, 0xFC3F},
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
     0x7F80, 0x7FC0, 0x7FE0, 0x0600, 0x0700, 0x0300, 0x0380, 0x0000},
    0,
    0,
};

namespace {

MouseRegisters CallMouse(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                         const uint16_t* esdx = nullptr) {
  MouseRegisters registers{function, bx, cx, dx, esdx};
  MouseDriverChip.Interrupt(registers);
  return registers;
}

uint16_t Word(int16_t value) { return static_cast<uint16_t>(value); }

}  // namespace

bool MouseReset() { return CallMouse(0).ax == 0xFFFF; }

void MouseShow() { CallMouse(1); }

void MouseHide() { CallMouse(2); }

void MouseMoveTo(int16_t x, int16_t y) { CallMouse(4, 0, Word(x), Word(y)); }

void MouseSetRange(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // The driver takes a range per axis, so the corners are regrouped into x and y pairs.
  CallMouse(7, 0, Word(x1), Word(x2));
  CallMouse(8, 0, Word(y1), Word(y2));
}

void MouseSetCursor(const CursorShape& shape) {
  // The driver reads both masks from one address, screen mask first.
  std::array<uint16_t, 32> masks;
  // The inner copy runs first and returns where the cursor mask must begin.
  std::copy(shape.cursorMask.begin(), shape.cursorMask.end(),
            std::copy(shape.screenMask.begin(), shape.screenMask.end(), masks.begin()));
  CallMouse(9, Word(shape.hotSpotX), Word(shape.hotSpotY), 0, masks.data());
}

void PollInput(InputState& state) {
  if (PC.KeyWaiting()) {
    const uint16_t code = PC.ReadKey();
    const auto character = static_cast<uint8_t>(code & 0xFF);
    const auto scanCode = static_cast<uint8_t>(code >> 8);
    // Character 0 marks an extended key: scan code 59 gives 359, beyond any 8-bit character.
    state.key = static_cast<int16_t>(character != 0 ? character : ExtendedKeyBase + scanCode);
  } else {
    state.key = NoKey;
  }
  const MouseRegisters mouse = CallMouse(3);
  state.x = mouse.cx;
  state.y = mouse.dx;
  state.buttons = mouse.bx;
}
