/*
 * Queues keys in arrival order, refusing new ones when full; Pop requires a key to be present.
 */
#include "platform/keyboard.h"

bool KeyboardBuffer::Push(uint8_t scanCode, uint8_t character) {
  if (keys_.size() >= Capacity) return false;
  keys_.push_back(static_cast<uint16_t>(scanCode << 8 | character));
  return true;
}

uint16_t KeyboardBuffer::Pop() {
  uint16_t key = keys_.front();
  keys_.pop_front();
  ++taken_;
  return key;
}
