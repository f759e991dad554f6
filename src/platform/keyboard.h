// The BIOS keyboard type-ahead buffer: 15 keys, each the scan code in the high
// byte and the code page 437 character (0 for an extended key) in the low byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

class KeyboardBuffer {
 public:
  static constexpr std::size_t Capacity = 15;
  bool Push(uint8_t scanCode, uint8_t character);  // false: buffer full, key lost
  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }
  uint16_t Pop();
  void Clear() { keys_.clear(); }
  uint64_t TakenCount() const { return taken_; }  // keys taken out so far

 private:
  std::deque<uint16_t> keys_;
  uint64_t taken_ = 0;
};

// The keyboard's typematic: the key held down last repeats by itself at the PC
// keyboard's default rate, the first repeat 500 ms after the press, then 10.9 a
// second, counted in machine time. Pressing another key ends the repeat of the one
// before; releasing the repeating key ends it too.
class Typematic {
 public:
  static constexpr uint64_t FirstRepeatMs = 500;
  // 10.9 a second: repeat n + 1 comes n * 10000 / 109 ms after the first.
  static constexpr uint64_t RepeatsPerTenSeconds = 109;

  void Press(uint8_t scanCode, uint8_t character, uint64_t now);
  void Release(uint8_t scanCode);
  void Stop() { held_.reset(); }  // whatever key is held
  // When the next repeat is due, while a key is held.
  std::optional<uint64_t> NextDue() const;
  // The held key's code (scan code in the high byte) when a repeat is due by `now`,
  // counting it as made; nothing when none is.
  std::optional<uint16_t> TakeDue(uint64_t now);

 private:
  std::optional<uint16_t> held_;
  uint64_t pressedAt_ = 0;
  uint64_t repeats_ = 0;  // made since the press
};
