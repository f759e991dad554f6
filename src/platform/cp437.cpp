/*
 * Converts between code page 437 and UTF-8 through a single table, and checks or escapes UTF-8
 * text. Towards Unicode the code indexes the table; the way back searches it. The functions that
 * read UTF-8 step through the text with NextCodePoint, which moves a caller's position and reports
 * a bad sequence as nullopt, so each of them decides for itself whether to skip, refuse or escape
 * it. There is no state between calls.
 */
#include "platform/cp437.h"

#include <array>
#include <cstdio>

namespace {

// Unicode of every code page 437 code. 0x00-0x1F and 0x7F are the graphic
// characters the PC's display shows for them.
constexpr std::array<char16_t, 256> Cp437Unicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code 0x9A is U+00DC and becomes C3 9C: the upper bits 0xDC >> 6 = 3 go into the lead byte, the
// lower six, 0x1C, into the second. Three bytes are the longest form here because the callers pass
// only table values, which are 16 bits wide; a code point above 0xFFFF would need a fourth branch.
void AppendUtf8(std::string& out, char32_t codePoint) {
  auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80) {
    byte(codePoint);
  } else if (codePoint < 0x800) {
    byte(0xC0 | (codePoint >> 6));
    byte(0x80 | (codePoint & 0x3F));
  } else {
    byte(0xE0 | (codePoint >> 12));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
}

// Decodes the code point starting at text[pos] and moves pos past it; an
// invalid or incomplete sequence gives nullopt and moves pos past one byte.
std::optional<char32_t> NextCodePoint(const std::string& text, size_t& pos) {
  // The caller must ensure pos < text.size(). From here pos is past the lead byte only, which is
  // where every failure leaves it, so decoding resumes at the next byte.
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int continuations;
  char32_t codePoint;
  // The smallest code point that needs a sequence of this length.
  char32_t lowest;
  if ((lead & 0xE0) == 0xC0) {
    continuations = 1, codePoint = lead & 0x1Fu, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    continuations = 2, codePoint = lead & 0x0Fu, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    continuations = 3, codePoint = lead & 0x07u, lowest = 0x10000;
  } else {
    // A continuation byte without a lead, or 0xF8 and above, which start no sequence.
    return std::nullopt;
  }
  // A separate position, so that pos moves past the continuation bytes only once the whole
  // sequence has proved valid.
  size_t next = pos;
  for (int i = 0; i < continuations; ++i, ++next) {
    if (next >= text.size()) return std::nullopt;
    const auto byte = static_cast<uint8_t>(text[next]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    codePoint = (codePoint << 6) | (byte & 0x3Fu);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode's end. C0 AF, for example,
  // decodes to 0x2F, which is below 0x80 and must be written as one byte.
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  pos = next;
  return codePoint;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t character) { return Cp437Unicode[character]; }

// Bytes that do not decode are left out and the rest is kept. The test is on the optional, not on
// its value, so U+0000 stays in the result.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string codePoints;
  size_t pos = 0;
  while (pos < text.size()) {
    if (const auto codePoint = NextCodePoint(text, pos)) codePoints.push_back(*codePoint);
  }
  return codePoints;
}

std::string Cp437CharToUtf8(uint8_t character) {
  std::string out;
  AppendUtf8(out, Cp437Unicode[character]);
  return out;
}

// The cast to unsigned comes first because char may be signed, and codes from 0x80 would then give
// a negative index.
std::string Cp437ToUtf8(const std::string& text) {
  std::string out;
  for (char character : text) AppendUtf8(out, Cp437Unicode[static_cast<uint8_t>(character)]);
  return out;
}

// A linear search over the 256 entries: U+00DC gives 0x9A and U+263A gives 1. Since U+000A also
// gives 10, a control code and its display form end up as the same byte.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint) {
  // ASCII control codes keep their codes; the table gives their display forms.
  if (codePoint < 0x20 || codePoint == 0x7F) return static_cast<uint8_t>(codePoint);
  for (size_t code = 0; code < Cp437Unicode.size(); ++code) {
    if (Cp437Unicode[code] == codePoint) return static_cast<uint8_t>(code);
  }
  return std::nullopt;
}

std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  for (char32_t codePoint : DecodeUtf8(text)) {
    if (const auto code = UnicodeToCp437(codePoint)) out.push_back(static_cast<char>(*code));
  }
  return out;
}

// Stops at the first bad sequence; an empty text is valid.
bool IsValidUtf8(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (!NextCodePoint(text, pos)) return false;
  }
  return true;
}

std::string EscapeControls(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const std::optional<char32_t> codePoint = NextCodePoint(text, pos);
    char escaped[16];
    // The missing code point has to be tested first, as the other conditions read its value. Both
    // cases stand for a single byte, the one at start.
    if (!codePoint || *codePoint < 0x20 || *codePoint == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<uint8_t>(text[start]));
      out += escaped;
      pos = start + 1;
    } else if (*codePoint >= 0x80 && *codePoint < 0xA0) {
      // These control characters are valid two-byte sequences, so they are shown by code point
      // instead of by byte.
      std::snprintf(escaped, sizeof escaped, "\\u{%04X}", static_cast<unsigned>(*codePoint));
      out += escaped;
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}
