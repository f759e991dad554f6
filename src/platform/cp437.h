// Code page 437 <-> Unicode and UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/utf8.h"

std::string Cp437ToUtf8(const std::string& text);
std::string Cp437CharToUtf8(uint8_t character);
// 0x00-0x1F and 0x7F give the graphic characters the PC's display shows for them.
char32_t Cp437ToUnicode(uint8_t character);
// Code page 437 code of one Unicode code point; nullopt when the code page lacks it.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);
// Converts UTF-8 text; characters code page 437 lacks are skipped.
std::string Utf8ToCp437(const std::string& text);
