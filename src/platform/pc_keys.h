// The PC's codes for the keys of a host keyboard, by the key's place on the
// keyboard: its USB HID usage, which SDL's scan codes and the browser's key
// codes both name.
#pragma once

#include <cstdint>
#include <optional>

struct PcKey {
  uint8_t scanCode = 0;
  uint8_t character = 0;
};

// The usages the PC's keys are found by.
namespace HidUsage {
constexpr int A = 0x04, Z = 0x1D, Digit1 = 0x1E, Digit0 = 0x27;
constexpr int Enter = 0x28, Escape = 0x29, Backspace = 0x2A, Tab = 0x2B, Space = 0x2C;
constexpr int Minus = 0x2D, Equal = 0x2E, BracketLeft = 0x2F, BracketRight = 0x30;
constexpr int Backslash = 0x31, NonUsHash = 0x32, Semicolon = 0x33, Quote = 0x34;
constexpr int Grave = 0x35, Comma = 0x36, Period = 0x37, Slash = 0x38;
constexpr int F1 = 0x3A, F10 = 0x43, F11 = 0x44, F12 = 0x45, Pause = 0x48;
constexpr int Insert = 0x49, Home = 0x4A, PageUp = 0x4B, Delete = 0x4C, End = 0x4D;
constexpr int PageDown = 0x4E, Right = 0x4F, Left = 0x50, Down = 0x51, Up = 0x52;
constexpr int KeypadDivide = 0x54, KeypadMultiply = 0x55, KeypadMinus = 0x56;
constexpr int KeypadPlus = 0x57, KeypadEnter = 0x58, Keypad1 = 0x59, Keypad2 = 0x5A;
constexpr int Keypad3 = 0x5B, Keypad4 = 0x5C, Keypad6 = 0x5E, Keypad7 = 0x5F;
constexpr int Keypad8 = 0x60, Keypad9 = 0x61, Keypad0 = 0x62, KeypadPeriod = 0x63;
constexpr int NonUsBackslash = 0x64;
}  // namespace HidUsage

// Keys that give no text: their codes come from the key itself. The keypad's
// digits are always the navigation keys, whatever NumLock says.
std::optional<PcKey> NonTextKey(int usage);
// The keypad's 5 gives nothing as a navigation key, and no digit either.
bool IsKeypadDigit(int usage);
// Scan code of set 1 for a key that types characters; 0 if it has none.
uint8_t TextKeyScanCode(int usage);
// Scan code of the key that types a printable character on a US keyboard (with or
// without Shift); 0 for none.
uint8_t ScanCodeOfCharacter(uint8_t character);
