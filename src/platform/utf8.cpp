/*
 * Reads and writes UTF-8 one code point at a time. The three readers share NextCodePoint and
 * differ in how they treat a bad sequence: DecodeUtf8 drops it, IsValidUtf8 stops, EscapeControls
 * shows the byte. Each call moves the position on by at least one byte, so their loops end.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

// Decodes the code point starting at text[pos] and moves pos past it; an
// invalid or incomplete sequence gives nullopt and moves pos past one byte.
std::optional<char32_t> NextCodePoint(const std::string& text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int continuations;
  char32_t codePoint;
  char32_t lowest;
  if ((lead & 0xE0) == 0xC0) {
    continuations = 1, codePoint = lead & 0x1Fu, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    continuations = 2, codePoint = lead & 0x0Fu, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    continuations = 3, codePoint = lead & 0x07u, lowest = 0x10000;
  } else {
    // A continuation byte with no lead before it, or 0xF8 and above.
    return std::nullopt;
  }
  // A cursor of its own leaves pos just after the lead on failure, so the byte that broke the
  // sequence is read afresh: E2 41 fails once, then gives 'A'.
  size_t next = pos;
  for (int i = 0; i < continuations; ++i, ++next) {
    if (next >= text.size()) return std::nullopt;
    const auto byte = static_cast<uint8_t>(text[next]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    codePoint = (codePoint << 6) | (byte & 0x3Fu);
  }
  // Refuses overlong forms (C0 80 would decode to 0, below 0x80), surrogates and values past
  // Unicode's end.
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  pos = next;
  return codePoint;
}

}  // namespace

// Three bytes are the longest form written: U+20AC becomes E2 82 AC.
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

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string codePoints;
  size_t pos = 0;
  while (pos < text.size()) {
    if (const auto codePoint = NextCodePoint(text, pos)) codePoints.push_back(*codePoint);
  }
  return codePoints;
}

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
    if (!codePoint || *codePoint < 0x20 || *codePoint == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<uint8_t>(text[start]));
      out += escaped;
      // Only the first byte is escaped; reading resumes right after it.
      pos = start + 1;
    } else if (*codePoint >= 0x80 && *codePoint < 0xA0) {
      // Shown by code point, which tells a valid U+009B from a stray byte 9B, shown as \x9B.
      std::snprintf(escaped, sizeof escaped, "\\u{%04X}", static_cast<unsigned>(*codePoint));
      out += escaped;
    } else {
      // Copies the source bytes, so four-byte characters pass unchanged.
      out.append(text, start, pos - start);
    }
  }
  return out;
}
