/*
 * Turns a host key's usage, or a typed character, into the PC's scan code. NonTextKey and
 * TextKeyScanCode cover separate sets of usages, so a key is found by at most one of them.
 * ScanCodeOfCharacter first finds the usage that types the character and then asks
 * TextKeyScanCode, which keeps the text keys' codes in one place. Nothing here holds state.
 */
#include "platform/pc_keys.h"

#include <array>
#include <string_view>

std::optional<PcKey> NonTextKey(int usage) {
  using namespace HidUsage;
  // A character of 0 marks a key known by its scan code alone. Keypad5 has no case and ends as
  // nullopt.
  switch (usage) {
    case Enter:
    case KeypadEnter: return PcKey{0x1C, 13};
    case Escape: return PcKey{0x01, 27};
    case Backspace: return PcKey{0x0E, 8};
    case Tab: return PcKey{0x0F, 9};
    case Home:
    case Keypad7: return PcKey{0x47, 0};
    case Up:
    case Keypad8: return PcKey{0x48, 0};
    case PageUp:
    case Keypad9: return PcKey{0x49, 0};
    case Left:
    case Keypad4: return PcKey{0x4B, 0};
    case Right:
    case Keypad6: return PcKey{0x4D, 0};
    case End:
    case Keypad1: return PcKey{0x4F, 0};
    case Down:
    case Keypad2: return PcKey{0x50, 0};
    case PageDown:
    case Keypad3: return PcKey{0x51, 0};
    case Insert:
    case Keypad0: return PcKey{0x52, 0};
    case Delete:
    case KeypadPeriod: return PcKey{0x53, 0};
    case F11: return PcKey{0x85, 0};
    case F12: return PcKey{0x86, 0};
    default: break;
  }
  // Usages and scan codes both run without gaps here: F10 gives 0x3B + 9 = 0x44. F11 and F12 do
  // not continue the run, hence their own cases above.
  if (usage >= F1 && usage <= F10) return PcKey{static_cast<uint8_t>(0x3B + (usage - F1)), 0};
  return std::nullopt;
}

// The usages run 1..9, then 0, so Keypad0 is the upper end; the 5 (0x5D) lies inside the range.
bool IsKeypadDigit(int usage) { return usage >= HidUsage::Keypad1 && usage <= HidUsage::Keypad0; }

uint8_t TextKeyScanCode(int usage) {
  using namespace HidUsage;
  // Indexed by letter from A to Z; the codes follow the keyboard's rows, not the alphabet.
  static constexpr std::array<uint8_t, 26> Letters = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (usage >= A && usage <= Z) return Letters[usage - A];
  // The digit row runs 1..9, 0, as the PC's scan codes 2..11 do.
  if (usage >= Digit1 && usage <= Digit0) return static_cast<uint8_t>(0x02 + (usage - Digit1));
  switch (usage) {
    case Minus: return 0x0C;
    case Equal: return 0x0D;
    case BracketLeft: return 0x1A;
    case BracketRight: return 0x1B;
    case Semicolon: return 0x27;
    case Quote: return 0x28;
    case Grave: return 0x29;
    case Backslash:
    case NonUsHash: return 0x2B;
    case Comma: return 0x33;
    case Period: return 0x34;
    case Slash:
    case KeypadDivide: return 0x35;
    case KeypadMultiply: return 0x37;
    case Space: return 0x39;
    case KeypadMinus: return 0x4A;
    case KeypadPlus: return 0x4E;
    case NonUsBackslash: return 0x56;
    default: return 0;
  }
}

uint8_t ScanCodeOfCharacter(uint8_t character) {
  using namespace HidUsage;
  // The keys of the digit row and the punctuation, by the characters they type.
  static constexpr std::string_view Plain = "1234567890-=[];'`\\,./";
  // Must stay aligned with Plain: the same index is the same key, as '!' and '1' are.
  static constexpr std::string_view Shifted = "!@#$%^&*()_+{}:\"~|<>?";
  static constexpr std::array<int, 21> Keys = {
      Digit1,      Digit1 + 1,   Digit1 + 2, Digit1 + 3, Digit1 + 4, Digit1 + 5, Digit1 + 6,
      Digit1 + 7,  Digit1 + 8,   Digit0,     Minus,      Equal,      BracketLeft, BracketRight,
      Semicolon,   Quote,        Grave,      Backslash,  Comma,      Period,     Slash};
  // An index found in either row is used on Keys unchecked, so the three lengths must agree.
  static_assert(Plain.size() == Keys.size() && Shifted.size() == Keys.size());
  if (character == ' ') return TextKeyScanCode(Space);
  // Folds capitals onto small letters ('A' 0x41 becomes 'a' 0x61); no character but a letter lands
  // in a..z by this.
  const char lower = static_cast<char>(character | 0x20);
  if (lower >= 'a' && lower <= 'z') return TextKeyScanCode(A + (lower - 'a'));
  // '%' is at index 4 of Shifted, so Keys[4] is Digit1 + 4 and the scan code 0x02 + 4 = 0x06.
  for (const std::string_view row : {Plain, Shifted}) {
    if (const auto at = row.find(static_cast<char>(character)); at != std::string_view::npos) {
      return TextKeyScanCode(Keys[at]);
    }
  }
  return 0;
}
