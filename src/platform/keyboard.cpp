/*
 * Queues packed key codes and times a held key's repeats by the caller's clock, without queueing
 * them itself.
 */
#include "platform/keyboard.h"

bool KeyboardBuffer::Push(uint8_t scanCode, uint8_t character) {
  if (keys_.size() >= Capacity) return false;
  keys_.push_back(static_cast<uint16_t>(scanCode << 8 | character));
  return true;
}

// The buffer must not be empty; Machine::ReadKey waits for a key first.
uint16_t KeyboardBuffer::Pop() {
  uint16_t key = keys_.front();
  keys_.pop_front();
  ++taken_;
  return key;
}

void Typematic::Press(uint8_t scanCode, uint8_t character, uint64_t now) {
  held_ = static_cast<uint16_t>(scanCode << 8 | character);
  pressedAt_ = now;
  repeats_ = 0;
}

void Typematic::Release(uint8_t scanCode) {
  if (held_ && *held_ >> 8 == scanCode) Stop();
}

std::optional<uint64_t> Typematic::NextDue() const {
  if (!held_) return std::nullopt;
  // Multiplying before dividing keeps rounding from adding up: 500, 591, 683 ms after the press.
  return pressedAt_ + FirstRepeatMs + repeats_ * 10000 / RepeatsPerTenSeconds;
}

// Gives one repeat a call, so a late caller loops until none is due.
std::optional<uint16_t> Typematic::TakeDue(uint64_t now) {
  const std::optional<uint64_t> due = NextDue();
  if (!due || *due > now) return std::nullopt;
  ++repeats_;
  return held_;
}
