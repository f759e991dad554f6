// psf_convert VGA16.psf.gz[:MORE.psf.gz...] VGA8.psf.gz[:MORE.psf.gz...] OUTPUT.cpp
// Picks the code page 437 glyphs out of console fonts (PSF1 or PSF2, with a
// Unicode table) and writes them as the tables Font8x16 and Font8x8. A glyph
// the first font of a list lacks is taken from the next one that has it.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using Bitmap = std::vector<uint8_t>;  // one byte per row, bit 7 leftmost

struct PsfFont {
  size_t height = 0;
  std::vector<Bitmap> glyphs;
  std::map<char32_t, size_t> glyphOfCodePoint;  // the first glyph that claims it
};

std::vector<uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  int count;
  while ((count = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
  const bool failed = count < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot decompress " + path);
  return bytes;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                               bytes[offset + 3] << 24);
}

void Claim(PsfFont& font, char32_t codePoint, size_t glyph) { font.glyphOfCodePoint.emplace(codePoint, glyph); }

void ReadGlyphs(PsfFont& font, const std::vector<uint8_t>& bytes, size_t start, size_t count, size_t bytesPerGlyph) {
  if (start + count * bytesPerGlyph > bytes.size()) throw std::runtime_error("glyph data cut short");
  for (size_t i = 0; i < count; ++i) {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(start + i * bytesPerGlyph);
    font.glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(bytesPerGlyph));
  }
}

// PSF1: 16-bit code points per glyph, 0xFFFE starts sequences, 0xFFFF ends.
void ReadPsf1(PsfFont& font, const std::vector<uint8_t>& bytes) {
  const uint8_t mode = bytes[2];
  font.height = bytes[3];
  const size_t count = (mode & 0x01) ? 512 : 256;
  ReadGlyphs(font, bytes, 4, count, font.height);
  if (!(mode & 0x06)) throw std::runtime_error("the font has no Unicode table");
  size_t pos = 4 + count * font.height;
  for (size_t glyph = 0; glyph < count; ++glyph) {
    bool inSequence = false;
    for (;; pos += 2) {
      if (pos + 2 > bytes.size()) throw std::runtime_error("Unicode table cut short");
      const auto value = static_cast<char32_t>(bytes[pos] | bytes[pos + 1] << 8);
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) inSequence = true;
      if (!inSequence) Claim(font, value, glyph);
    }
    pos += 2;
  }
}

// PSF2: UTF-8 code points per glyph, 0xFE starts sequences, 0xFF ends.
void ReadPsf2(PsfFont& font, const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 32) throw std::runtime_error("header cut short");
  const uint32_t headerSize = U32(bytes, 8), flags = U32(bytes, 12), count = U32(bytes, 16),
                 bytesPerGlyph = U32(bytes, 20), width = U32(bytes, 28);
  font.height = U32(bytes, 24);
  if (width != 8 || bytesPerGlyph != font.height) throw std::runtime_error("not an 8-pixel-wide font");
  ReadGlyphs(font, bytes, headerSize, count, bytesPerGlyph);
  if (!(flags & 0x01)) throw std::runtime_error("the font has no Unicode table");
  size_t pos = headerSize + size_t{count} * bytesPerGlyph;
  for (size_t glyph = 0; glyph < count; ++glyph, ++pos) {
    size_t end = pos, singlesEnd = 0;
    for (; end < bytes.size() && bytes[end] != 0xFF; ++end) {
      if (bytes[end] == 0xFE && !singlesEnd) singlesEnd = end;
    }
    if (end >= bytes.size()) throw std::runtime_error("Unicode table cut short");
    const std::string singles(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                              bytes.begin() + static_cast<std::ptrdiff_t>(singlesEnd ? singlesEnd : end));
    for (char32_t codePoint : DecodeUtf8(singles)) Claim(font, codePoint, glyph);
    pos = end;
  }
}

PsfFont ReadPsf(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadGzip(path);
  PsfFont font;
  try {
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
      ReadPsf1(font, bytes);
    } else if (bytes.size() >= 4 && U32(bytes, 0) == 0x864AB572) {
      ReadPsf2(font, bytes);
    } else {
      throw std::runtime_error("not a PSF font");
    }
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  return font;
}

// Glyphs that are plain geometry, for codes a font may lack: the blanks, the
// shades and the block elements. nullopt for any other code.
std::optional<Bitmap> ComposedGlyph(uint8_t code, size_t height) {
  Bitmap rows(height);
  for (size_t row = 0; row < height; ++row) {
    const bool upper = row < height / 2;
    uint8_t bits;
    switch (code) {
      case 0x00: case 0xFF: bits = 0x00; break;          // NUL, no-break space
      case 0xB0: bits = row % 2 ? 0x88 : 0x22; break;    // light shade
      case 0xB1: bits = row % 2 ? 0xAA : 0x55; break;    // medium shade
      case 0xB2: bits = row % 2 ? 0x77 : 0xDD; break;    // dark shade
      case 0xDB: bits = 0xFF; break;                     // full block
      case 0xDC: bits = upper ? 0x00 : 0xFF; break;      // lower half
      case 0xDD: bits = 0xF0; break;                     // left half
      case 0xDE: bits = 0x0F; break;                     // right half
      case 0xDF: bits = upper ? 0xFF : 0x00; break;      // upper half
      default: return std::nullopt;
    }
    rows[row] = bits;
  }
  return rows;
}

// Glyphs drawn the same way, for a code point a font lacks: the pointers
// ► and ◄ look like the triangles ▶ and ◀ in the VGA fonts.
std::optional<char32_t> LookAlike(char32_t codePoint) {
  switch (codePoint) {
    case 0x25BA: return 0x25B6;
    case 0x25C4: return 0x25C0;
    default: return std::nullopt;
  }
}

std::optional<Bitmap> FontGlyph(const std::vector<PsfFont>& fonts, char32_t codePoint) {
  for (const auto& font : fonts) {
    const auto found = font.glyphOfCodePoint.find(codePoint);
    if (found != font.glyphOfCodePoint.end()) return font.glyphs[found->second];
  }
  return std::nullopt;
}

std::vector<PsfFont> ReadPsfList(const std::string& list, size_t height) {
  std::vector<PsfFont> fonts;
  size_t start = 0;
  while (true) {
    const size_t end = list.find(':', start);
    const std::string path = list.substr(start, end - start);
    fonts.push_back(ReadPsf(path));
    if (fonts.back().height != height) {
      throw std::runtime_error(path + ": glyphs are " + std::to_string(fonts.back().height) + " rows high, not " +
                               std::to_string(height));
    }
    if (end == std::string::npos) return fonts;
    start = end + 1;
  }
}

// A glyph twice as high squeezed to half its height, each row pair merged.
Bitmap Halved(const Bitmap& tall) {
  Bitmap rows(tall.size() / 2);
  for (size_t row = 0; row < rows.size(); ++row) rows[row] = tall[2 * row] | tall[2 * row + 1];
  return rows;
}

// The 256 code page 437 glyphs from a list of fonts `height` rows high; a glyph
// none of them has may be squeezed from `taller`, glyphs twice as high. `notes`
// gets the codes that did not come from the first font, and from where.
std::vector<Bitmap> Cp437Glyphs(const std::string& list, size_t height, const std::vector<Bitmap>& taller,
                                std::string& notes) {
  const std::vector<PsfFont> fonts = ReadPsfList(list, height);
  std::vector<Bitmap> glyphs;
  std::string fromLaterFonts, fromLookAlikes, composed, halved, missing;
  for (int code = 0; code < 256; ++code) {
    const auto character = static_cast<uint8_t>(code);
    const char32_t codePoint = Cp437ToUnicode(character);
    char name[16];
    std::snprintf(name, sizeof name, " %02X", code);
    std::optional<Bitmap> glyph = FontGlyph({fonts.front()}, codePoint);
    if (!glyph && (glyph = ComposedGlyph(character, height))) composed += name;
    if (!glyph && (glyph = FontGlyph(fonts, codePoint))) fromLaterFonts += name;
    if (const auto lookAlike = LookAlike(codePoint); !glyph && lookAlike && (glyph = FontGlyph(fonts, *lookAlike))) {
      fromLookAlikes += name;
    }
    if (!glyph && taller.size() == 256 && taller[code].size() == 2 * height) {
      glyph = Halved(taller[code]);
      halved += name;
    }
    if (!glyph) {
      missing += name;
      continue;
    }
    if (glyph->size() != height) throw std::runtime_error("glyphs of different heights in one list");
    glyphs.push_back(std::move(*glyph));
  }
  if (!missing.empty()) throw std::runtime_error(list + ": no glyph for code page 437 codes" + missing);
  notes = "composed:" + composed + "; from the later fonts:" + fromLaterFonts + "; look-alikes:" + fromLookAlikes;
  if (!halved.empty()) notes += "; squeezed from the taller font:" + halved;
  return glyphs;
}

void WriteTable(std::ofstream& out, const char* name, const std::vector<Bitmap>& glyphs, size_t height) {
  out << "const std::array<std::array<uint8_t, " << height << ">, 256> " << name << " = {{\n";
  for (size_t code = 0; code < glyphs.size(); ++code) {
    out << "    {{";
    for (size_t row = 0; row < height; ++row) {
      char byte[16];
      std::snprintf(byte, sizeof byte, "%s0x%02X", row ? ", " : "", glyphs[code][row]);
      out << byte;
    }
    char comment[32];
    std::snprintf(comment, sizeof comment, "}},  // %02zX\n", code);
    out << comment;
  }
  out << "}};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: psf_convert VGA16.psf.gz[:MORE...] VGA8.psf.gz[:MORE...] OUTPUT.cpp\n");
    return 2;
  }
  try {
    std::string notes16, notes8;
    const auto glyphs16 = Cp437Glyphs(argv[1], 16, {}, notes16);
    const auto glyphs8 = Cp437Glyphs(argv[2], 8, glyphs16, notes8);
    std::ofstream out(argv[3]);
    out << "// Made by psf_convert from " << argv[1] << " and " << argv[2] << ".\n"
        << "// Glyphs not in the first 8 x 16 font, " << notes16 << ".\n"
        << "// Glyphs not in the first 8 x 8 font, " << notes8 << ".\n"
        << "#include \"platform/bitmap_fonts.h\"\n\n";
    WriteTable(out, "Font8x16", glyphs16, 16);
    out << "\n";
    WriteTable(out, "Font8x8", glyphs8, 8);
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "psf_convert: %s\n", error.what());
    std::remove(argv[3]);
    return 1;
  }
  return 0;
}
