/*
 * Converts stroked fonts between the bytes of a .CHR file and a StrokedFont. LoadStrokedFont reads
 * a file and hands its bytes to ParseStrokedFont, which looks at them through bounds-checked
 * Readers and has ReadStrokes decode each glyph. EncodeStrokedFont lays out the same header,
 * tables and strokes in the other direction. Bad input makes the reading side return nullopt,
 * while the writing side throws std::invalid_argument.
 */
#include "platform/stroked_font.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view Signature = "PK\b\b";
constexpr std::string_view Description = "BGI Stroked Font V1.1 - Zwirbel, from the Hershey fonts";
constexpr uint8_t DescriptionEnd = 0x1A;
constexpr size_t DescriptionSearchLimit = 256;
constexpr size_t EncodedHeaderSize = 0x80;
constexpr uint8_t StrokedFontMark = '+';
constexpr size_t GlyphTableStart = 16;  // the offsets follow the fixed part of the font data
constexpr int CoordinateMin = -64;
constexpr int CoordinateMax = 63;
// The header size and the data size are 16-bit: no font file is larger.
constexpr std::uintmax_t MaxFileSize = 2 * 0xFFFF;

// Bounds-checked little-endian reads over one byte range.
class Reader {
 public:
  // Keeps a reference, so the bytes must outlive the Reader. The caller must make sure that begin
  // <= end <= bytes.size(); the reads are checked only against that range.
  Reader(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
      : bytes_(bytes), begin_(begin), end_(end) {}
  size_t Size() const { return end_ - begin_; }
  // Subtracting after the first test, instead of adding offset and count, keeps huge values from
  // wrapping around. An offset equal to Size() is accepted with a count of 0.
  bool Has(size_t offset, size_t count) const { return offset <= Size() && count <= Size() - offset; }
  std::optional<uint8_t> U8(size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return bytes_[begin_ + offset];
  }
  std::optional<int> S8(size_t offset) const {
    const auto value = U8(offset);
    if (!value) return std::nullopt;
    return static_cast<int8_t>(*value);
  }
  std::optional<uint16_t> U16(size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return static_cast<uint16_t>(bytes_[begin_ + offset] | bytes_[begin_ + offset + 1] << 8);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t begin_, end_;
};

// Drops the top bit, which belongs to the opcode, and extends the sign from bit 6: 0x3F is 63,
// 0x40 is -64 and 0x7F is -1.
int SevenBitSigned(uint8_t byte) {
  const int value = byte & 0x7F;
  return value >= 0x40 ? value - 0x80 : value;
}

// The strokes of one glyph from its start to its end mark, or to the end of the
// data where the end mark is missing; nullopt when the glyph starts outside the
// data or runs longer than any real glyph does.
std::optional<std::vector<GlyphStroke>> ReadStrokes(const Reader& data, size_t offset) {
  if (!data.Has(offset, 0)) return std::nullopt;
  std::vector<GlyphStroke> strokes;
  for (size_t records = 0; data.Has(offset, 2); offset += 2) {
    const uint8_t first = *data.U8(offset);
    const uint8_t second = *data.U8(offset + 1);
    // The top bits of the two bytes form the opcode: neither set ends the glyph, the first alone
    // moves the pen, both draw a line, and the second alone is a fill hint.
    const bool firstBit = first & 0x80;
    const bool secondBit = second & 0x80;
    if (!firstBit && !secondBit) break;
    // Hints count too, so the loop is bounded whatever the records are: 400 pass, the 401st
    // rejects the glyph.
    if (++records > MaxGlyphStrokeRecords) return std::nullopt;
    if (!firstBit) continue;  // fill hint, not drawn
    strokes.push_back({secondBit, SevenBitSigned(first), SevenBitSigned(second)});
  }
  return strokes;
}

void PutU16(std::vector<uint8_t>& out, size_t value) {
  if (value > 0xFFFF) throw std::invalid_argument("stroked font too large for its 16-bit offsets");
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutS8(std::vector<uint8_t>& out, int value, const char* what) {
  if (value < -128 || value > 127) throw std::invalid_argument(std::string(what) + " does not fit a byte");
  out.push_back(static_cast<uint8_t>(value));
}

// The inverse of SevenBitSigned: -7 becomes 0x79, or 0xF9 with the opcode bit.
uint8_t SevenBitCoordinate(int value, bool opcodeBit) {
  if (value < CoordinateMin || value > CoordinateMax) {
    throw std::invalid_argument("stroke coordinate " + std::to_string(value) + " outside -64..63");
  }
  return static_cast<uint8_t>((value & 0x7F) | (opcodeBit ? 0x80 : 0));
}

// The name's field is four bytes wide: longer names are cut, shorter ones filled with spaces.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  for (size_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(i < name.size() ? name[i] : ' '));
}

}  // namespace

// The pointer leads into `glyphs` and holds only as long as that vector is not changed.
const std::vector<GlyphStroke>* StrokedFont::Glyph(uint8_t character) const {
  const int index = character - firstChar;
  if (index < 0 || index >= static_cast<int>(glyphs.size()) || glyphs[index].empty()) return nullptr;
  return &glyphs[index];
}

// A blank glyph still has its width here, so a space can advance the pen although Glyph gives
// nullptr for it.
int StrokedFont::Width(uint8_t character) const {
  const int index = character - firstChar;
  if (index < 0 || index >= static_cast<int>(widths.size())) return 0;
  return widths[index];
}

std::optional<StrokedFont> ParseStrokedFont(const std::vector<uint8_t>& bytes) {
  const Reader file(bytes, 0, bytes.size());
  if (!file.Has(0, Signature.size()) || !std::equal(Signature.begin(), Signature.end(), bytes.begin())) {
    return std::nullopt;
  }
  size_t end = Signature.size();
  while (end < DescriptionSearchLimit && end < bytes.size() && bytes[end] != DescriptionEnd) ++end;
  if (end >= DescriptionSearchLimit || end >= bytes.size()) return std::nullopt;

  // From here: header size (2 bytes), name (4), data size (2). The header must reach at least past
  // these 8 bytes, or the font data would overlap them.
  const size_t fields = end + 1;
  const auto headerSize = file.U16(fields);
  const auto dataSize = file.U16(fields + 6);
  if (!headerSize || !dataSize || !file.Has(fields, 8) || *headerSize < fields + 8 ||
      !file.Has(*headerSize, *dataSize)) {
    return std::nullopt;
  }
  StrokedFont font;
  font.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(fields + 2),
                   bytes.begin() + static_cast<std::ptrdiff_t>(fields + 6));

  // Offsets from here on count from the start of the font data, not of the file.
  const Reader data(bytes, *headerSize, *headerSize + *dataSize);
  const auto count = data.U16(1);
  const auto first = data.U8(4);
  const auto strokesStart = data.U16(5);
  const auto capitalHeight = data.S8(8);
  const auto baseline = data.S8(9);
  const auto descender = data.S8(10);
  // An empty optional also compares unequal to the mark, so missing data fails here. The tables
  // take 3 bytes per glyph, a 2-byte offset and a 1-byte width; having checked them whole lets the
  // loop below dereference its reads.
  if (data.U8(0) != StrokedFontMark || !count || *count == 0 || !first || !strokesStart ||
      !capitalHeight || !baseline || !descender || !data.Has(GlyphTableStart, 3 * size_t{*count})) {
    return std::nullopt;
  }
  font.firstChar = *first;
  font.capitalHeight = *capitalHeight;
  font.baseline = *baseline;
  font.descender = *descender;

  // Glyphs past code 255 can never be drawn: they are not read.
  const size_t glyphCount = std::min<size_t>(*count, 256 - font.firstChar);
  // Uses the file's full count, not glyphCount, because the widths follow all the offsets. With
  // 200 glyphs from code 100 on, 156 are read, yet the widths start at 16 + 400 = 416.
  const size_t widthTable = GlyphTableStart + 2 * size_t{*count};
  for (size_t i = 0; i < glyphCount; ++i) {
    const auto offset = data.U16(GlyphTableStart + 2 * i);
    auto strokes = ReadStrokes(data, size_t{*strokesStart} + *offset);
    if (!strokes) return std::nullopt;
    font.glyphs.push_back(std::move(*strokes));
    font.widths.push_back(*data.U8(widthTable + i));
  }
  return font;
}

std::optional<StrokedFont> LoadStrokedFont(const std::string& path, std::string* whyNot) {
  auto fail = [whyNot](std::string reason) -> std::optional<StrokedFont> {
    if (whyNot) *whyNot = std::move(reason);
    return std::nullopt;
  };
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return fail(error.message());
  // Checked before opening, since opening a named pipe could block.
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return fail(error.message());
  // Bounds the buffer allocated below.
  if (size > MaxFileSize) return fail("too large for a stroked font");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // The file may have shrunk since its size was taken.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return fail("cannot be read whole");
  auto font = ParseStrokedFont(bytes);
  if (!font) return fail("not a valid stroked font");
  return font;
}

std::vector<uint8_t> EncodeStrokedFont(const StrokedFont& font) {
  if (font.glyphs.empty() || font.glyphs.size() != font.widths.size()) {
    throw std::invalid_argument("a stroked font needs one width per glyph and at least one glyph");
  }
  if (font.firstChar < 0 || font.firstChar + font.glyphs.size() > 256) {
    throw std::invalid_argument("glyphs outside the character codes 0..255");
  }
  const size_t count = font.glyphs.size();

  // The strokes are encoded first because the offset table, which precedes them in the data, needs
  // their positions, counted from the first stroke byte.
  std::vector<uint8_t> strokes;
  std::vector<size_t> offsets;
  for (const auto& glyph : font.glyphs) {
    offsets.push_back(strokes.size());
    for (const auto& stroke : glyph) {
      // The first byte's top bit is always set, so no stroke can be mistaken for an end mark or a
      // fill hint. A move to (3, -7) becomes 0x83 0x79, a line there 0x83 0xF9.
      strokes.push_back(SevenBitCoordinate(stroke.x, true));
      strokes.push_back(SevenBitCoordinate(stroke.y, stroke.draw));
    }
    strokes.insert(strokes.end(), {0, 0});
  }

  std::vector<uint8_t> data{StrokedFontMark};
  PutU16(data, count);
  data.push_back(0);
  data.push_back(static_cast<uint8_t>(font.firstChar));
  // Where the strokes start, behind both tables: 16 + 3 * 95 = 301 for 95 glyphs.
  PutU16(data, GlyphTableStart + 3 * count);
  data.push_back(0);  // scan flag
  PutS8(data, font.capitalHeight, "capital height");
  PutS8(data, font.baseline, "baseline");
  PutS8(data, font.descender, "descender");
  PutName(data, font.name);
  // The sixteenth byte: the tables must begin exactly at GlyphTableStart.
  data.push_back(0);
  for (size_t offset : offsets) PutU16(data, offset);
  for (int width : font.widths) {
    if (width < 0 || width > 255) throw std::invalid_argument("glyph width outside 0..255");
    data.push_back(static_cast<uint8_t>(width));
  }
  data.insert(data.end(), strokes.begin(), strokes.end());

  const std::string description = std::string(Signature) + std::string(Description) + char(DescriptionEnd);
  std::vector<uint8_t> out(description.begin(), description.end());
  PutU16(out, EncodedHeaderSize);
  PutName(out, font.name);
  PutU16(out, data.size());
  out.insert(out.end(), {1, 1, 1, 0});  // font version 1.1, lowest driver version 1.0
  // Pads the header to the size stated in it. Text and fields take 72 of the 128 bytes; a
  // description too long for the rest would have the fields cut off here.
  out.resize(EncodedHeaderSize, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
