// The BIOS keyboard type-ahead buffer: 15 keys, each the scan code in the high
// byte and the code page 437 character (0 for an extended key) in the low byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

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
