// Code page 437 <-> UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

std::string Cp437ToUtf8(const std::string& text);
std::string Cp437CharToUtf8(uint8_t character);
// 0x00-0x1F and 0x7F give the graphic characters the PC's display shows for them.
char32_t Cp437ToUnicode(uint8_t character);
// The code points of UTF-8 text; invalid sequences are skipped.
std::u32string DecodeUtf8(const std::string& text);
// Code page 437 code of one Unicode code point; nullopt when the code page lacks it.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);
// Converts UTF-8 text; characters code page 437 lacks are skipped.
std::string Utf8ToCp437(const std::string& text);
// Whether text is wholly valid UTF-8.
bool IsValidUtf8(const std::string& text);
// Text fit for a message on a terminal: control characters (C0, DEL, C1) and bytes
// that are not valid UTF-8 shown as \xHH or \u{HHHH}, never raw.
std::string EscapeControls(const std::string& text);
