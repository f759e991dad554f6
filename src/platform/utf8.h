// UTF-8 text, as scripts, recordings and messages carry it.
#pragma once

#include <string>

// Appends the UTF-8 bytes of one code point (at most U+FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);
// The code points of UTF-8 text; invalid sequences are skipped.
std::u32string DecodeUtf8(const std::string& text);
// Whether text is wholly valid UTF-8.
bool IsValidUtf8(const std::string& text);
// Text fit for a message on a terminal: control characters (C0, DEL, C1) and bytes
// that are not valid UTF-8 shown as \xHH or \u{HHHH}, never raw.
std::string EscapeControls(const std::string& text);
