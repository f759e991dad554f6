// chr_convert [--top-at-capitals] INPUT.jhf NAME OUTPUT.CHR
// Converts a Hershey font (JHF, 96 glyphs for ASCII 32..127) into a BGI stroked
// font: characters 32..126 and the German letters at their code page 437 codes.
// With --top-at-capitals, a text's top is placed at the capitals' own height,
// without the room above them for accents (for a font whose texts lie under no
// edge).
#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/stroked_font.h"

namespace {

// Font units per Hershey unit: a triplex capital (21 units) becomes 18 units,
// 18 pixels at text size 4. Every text of the screens fits at this scale.
constexpr double Scale = 0.85;
// Room above the highest accent, in font units, within the height that a text's
// top is placed by. A text's top lies against a frame's edge lines, drawn over
// it; even at the smallest size (3/5) this keeps the accents two rows clear.
constexpr int AccentClearance = 4;
// Hershey units between the two dots of an umlaut: over four font units, two
// clear pixels at the smallest size.
constexpr double DotGap = 5;
constexpr int FirstChar = 32;
constexpr int LastAsciiChar = 126;

struct Point {
  double x, y;  // Hershey units: y grows downward
};
using Polyline = std::vector<Point>;

struct HersheyGlyph {
  double left = 0, right = 0;
  std::vector<Polyline> lines;
};

struct Box {
  double left, top, right, bottom;
  double CentreX() const { return (left + right) / 2; }
};

Box InkBox(const std::vector<Polyline>& lines) {
  Box box{1e9, 1e9, -1e9, -1e9};
  for (const auto& line : lines) {
    for (const auto& point : line) {
      box = {std::min(box.left, point.x), std::min(box.top, point.y), std::max(box.right, point.x),
             std::max(box.bottom, point.y)};
    }
  }
  if (box.left > box.right) throw std::runtime_error("glyph without strokes where strokes are needed");
  return box;
}

// Each glyph: a 5-character number, a 3-character pair count, then the pairs
// (the first is the left and right bound, " R" lifts the pen). Long glyphs may
// go on over several lines.
std::vector<HersheyGlyph> ParseJhf(const std::string& text) {
  std::vector<HersheyGlyph> glyphs;
  size_t pos = 0;
  auto nextChar = [&]() -> char {
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos >= text.size()) throw std::runtime_error("glyph " + std::to_string(glyphs.size()) + " is cut short");
    return text[pos++];
  };
  while (true) {
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos >= text.size()) break;
    std::string header;
    for (int i = 0; i < 8; ++i) header += nextChar();
    int pairs = 0;
    try {
      pairs = std::stoi(header.substr(5, 3));
    } catch (const std::exception&) {
      throw std::runtime_error("glyph " + std::to_string(glyphs.size()) + ": bad pair count '" + header + "'");
    }
    if (pairs < 1) throw std::runtime_error("glyph " + std::to_string(glyphs.size()) + " has no bounds");
    HersheyGlyph glyph;
    bool penUp = true;
    for (int i = 0; i < pairs; ++i) {
      const char first = nextChar();
      const char second = nextChar();
      const double x = first - 'R', y = second - 'R';
      if (i == 0) {
        glyph.left = x, glyph.right = y;
      } else if (first == ' ' && second == 'R') {
        penUp = true;
      } else {
        if (penUp) glyph.lines.emplace_back();
        glyph.lines.back().push_back({x, y});
        penUp = false;
      }
    }
    // Some glyphs of the data carry broken bounds (left = right): take the ink
    // with the usual two units on either side instead.
    if (glyph.right <= glyph.left && !glyph.lines.empty()) {
      const Box ink = InkBox(glyph.lines);
      glyph.left = ink.left - 2, glyph.right = ink.right + 2;
    }
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

std::vector<Polyline> Shifted(const std::vector<Polyline>& lines, double dx, double dy) {
  std::vector<Polyline> out = lines;
  for (auto& line : out) {
    for (auto& point : line) point.x += dx, point.y += dy;
  }
  return out;
}

void Append(std::vector<Polyline>& to, const std::vector<Polyline>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

class Converter {
 public:
  explicit Converter(std::vector<HersheyGlyph> ascii) : ascii_(std::move(ascii)) {
    if (ascii_.size() < LastAsciiChar - FirstChar + 1) {
      throw std::runtime_error("expected at least 95 glyphs, found " + std::to_string(ascii_.size()));
    }
    const Box capital = InkBox(Ascii('H').lines);
    baseline_ = capital.bottom;
    capitalTop_ = capital.top;
    xHeightTop_ = InkBox(Ascii('x').lines).top;
    descent_ = std::max(InkBox(Ascii('g').lines).bottom, InkBox(Ascii('p').lines).bottom);
    // The dot of the i: its strokes above the x-height.
    for (const auto& line : Ascii('i').lines) {
      if (InkBox({line}).bottom < xHeightTop_) dot_.push_back(line);
    }
    if (dot_.empty()) throw std::runtime_error("the i has no dot to build the umlauts from");
  }

  StrokedFont Convert(const std::string& name, bool topAtCapitals) const {
    StrokedFont font;
    font.name = name;
    font.firstChar = FirstChar;
    font.baseline = 0;
    font.descender = -Units(descent_ - baseline_);
    constexpr int LastChar = 0xE1;
    font.glyphs.resize(LastChar - FirstChar + 1);
    font.widths.resize(font.glyphs.size());
    auto put = [&](int code, const HersheyGlyph& glyph) {
      font.glyphs[code - FirstChar] = Strokes(glyph);
      font.widths[code - FirstChar] = Units(glyph.right - glyph.left);
    };
    for (int code = FirstChar; code <= LastAsciiChar; ++code) put(code, Ascii(static_cast<char>(code)));
    put(0x84, Umlaut('a'));
    put(0x94, Umlaut('o'));
    put(0x81, Umlaut('u'));
    put(0x8E, Umlaut('A'));
    put(0x99, Umlaut('O'));
    put(0x9A, Umlaut('U'));
    put(0xE1, SharpS());
    // The height above the baseline that the device places a text by: as in a
    // real font, the capitals and the room above them for accents and dots, or
    // the capitals alone.
    const int capitals = Units(baseline_ - capitalTop_);
    int highest = capitals;
    for (const auto& glyph : font.glyphs) {
      for (const GlyphStroke& stroke : glyph) highest = std::max(highest, stroke.y);
    }
    font.capitalHeight = topAtCapitals ? capitals : highest + AccentClearance;
    return font;
  }

 private:
  const HersheyGlyph& Ascii(char character) const { return ascii_[character - FirstChar]; }

  static int Units(double hershey) { return static_cast<int>(std::lround(hershey * Scale)); }

  std::vector<GlyphStroke> Strokes(const HersheyGlyph& glyph) const {
    std::vector<GlyphStroke> strokes;
    for (const auto& line : glyph.lines) {
      for (size_t i = 0; i < line.size(); ++i) {
        strokes.push_back({i > 0, Units(line[i].x - glyph.left), Units(baseline_ - line[i].y)});
      }
    }
    return strokes;
  }

  // The base letter with two dots of the i above it: at the height of the i's
  // dot for small letters, just above the capitals for capitals.
  HersheyGlyph Umlaut(char base) const {
    HersheyGlyph glyph = Ascii(base);
    const Box letter = InkBox(glyph.lines);
    const Box dot = InkBox(dot_);
    const bool capital = base >= 'A' && base <= 'Z';
    const double dy = capital ? capitalTop_ - 2 - dot.bottom : 0;
    // At least DotGap between the dots keeps them apart even at the smallest
    // size, where a dot is a pixel or two.
    const double halfGap = std::max((dot.right - dot.left + DotGap) / 2, (letter.right - letter.left) * 0.22);
    for (double side : {-1.0, 1.0}) {
      Append(glyph.lines, Shifted(dot_, letter.CentreX() + side * halfGap - dot.CentreX(), dy));
    }
    return glyph;
  }

  // ß has no Hershey glyph: a stem rising into an arch, a small upper bowl and
  // a larger lower one, sized like the b, drawn with the stem and the bowls'
  // right sides doubled as the font's own heavy strokes are.
  HersheyGlyph SharpS() const {
    const HersheyGlyph& b = Ascii('b');
    const Box stemBox = InkBox(b.lines);
    const double top = capitalTop_, base = baseline_, mid = xHeightTop_ + 1.5;
    const double stem = stemBox.left + 2;
    const std::vector<Polyline> outline = {
        {{stem, base}, {stem, top + 5}, {stem + 1, top + 2}, {stem + 3, top + 0.5}, {stem + 6, top},
         {stem + 8, top + 0.5}, {stem + 10, top + 2}, {stem + 10.5, top + 4}, {stem + 9.5, mid - 2},
         {stem + 7.5, mid - 0.5}, {stem + 4.5, mid}},
        {{stem + 4.5, mid}, {stem + 8, mid + 1}, {stem + 11, mid + 3.5}, {stem + 12, mid + 6.5},
         {stem + 12, mid + 9}, {stem + 10.5, base - 1}, {stem + 8, base}, {stem + 5.5, base},
         {stem + 4, base - 1}},
        {{stem - 3, base}, {stem + 1, base}},
    };
    HersheyGlyph glyph;
    glyph.left = b.left, glyph.right = b.right;
    Append(glyph.lines, outline);
    Append(glyph.lines, Shifted({outline[0]}, 1, 0));
    Append(glyph.lines, Shifted({outline[0], outline[1]}, -1, 0));
    return glyph;
  }

  std::vector<HersheyGlyph> ascii_;
  double baseline_ = 0, capitalTop_ = 0, xHeightTop_ = 0, descent_ = 0;
  std::vector<Polyline> dot_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  bool topAtCapitals = false;
  const option options[] = {{"top-at-capitals", no_argument, nullptr, 'c'}, {nullptr, 0, nullptr, 0}};
  for (int choice; (choice = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (choice != 'c') return 2;  // getopt_long has said what is wrong
    topAtCapitals = true;
  }
  if (argc - optind != 3) {
    std::fprintf(stderr, "usage: chr_convert [--top-at-capitals] INPUT.jhf NAME OUTPUT.CHR\n");
    return 2;
  }
  const char* const input = argv[optind];
  const char* const name = argv[optind + 1];
  const char* const output = argv[optind + 2];
  try {
    const Converter converter(ParseJhf(ReadFile(input)));
    const std::vector<uint8_t> bytes = EncodeStrokedFont(converter.Convert(name, topAtCapitals));
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "chr_convert: %s: %s\n", input, error.what());
    std::remove(output);
    return 1;
  }
  return 0;
}
