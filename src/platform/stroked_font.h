// Stroked fonts in the BGI .CHR format: reading, checking and measuring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GlyphStroke {
  bool draw;  // false: move the pen, true: draw a line from the pen
  int x, y;   // font units, origin at the glyph's left end on the baseline, y up
};

struct StrokedFont {
  std::string name;          // four letters, for example "TRIP"
  int firstChar = 0;
  // Above the baseline, positive: the height a text's top is placed by. It may
  // hold room above the capitals for accents (the triplex's does).
  int capitalHeight = 0;
  int baseline = 0;
  int descender = 0;         // negative
  std::vector<std::vector<GlyphStroke>> glyphs;  // glyph i is character firstChar + i
  std::vector<int> widths;                       // advance widths in font units

  const std::vector<GlyphStroke>* Glyph(uint8_t character) const;  // nullptr: blank
  int Width(uint8_t character) const;                              // 0 outside the font
};

// Stroke records (moves, lines, fill hints) one glyph may have: a few times what
// the most intricate glyph of a real font needs. A file beyond it is taken for a
// damaged or hostile one, whose glyphs could share one endless stroke list.
constexpr size_t MaxGlyphStrokeRecords = 400;

// Parses a whole .CHR file; nullopt when any check fails. A glyph without an end
// mark ends with the data.
std::optional<StrokedFont> ParseStrokedFont(const std::vector<uint8_t>& bytes);
// Reads a font from a regular file; nullopt (and, if asked, the reason) when it
// cannot be read or is not a font.
std::optional<StrokedFont> LoadStrokedFont(const std::string& path, std::string* whyNot = nullptr);
// Writes a font in the .CHR format (the converter's output).
std::vector<uint8_t> EncodeStrokedFont(const StrokedFont& font);
