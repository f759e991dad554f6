// The fonts the build makes: the stroked fonts from the Hershey data and the
// code page 437 bitmap fonts from the console fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/status_panel.h"
#include "menus/difficulty_menu.h"
#include "menus/main_menu.h"
#include "platform/bitmap_fonts.h"
#include "platform/cp437.h"
#include "platform/stroked_font.h"

namespace {

const std::string DataDir = ZWIRBEL_DATA_DIR;

const StrokedFont& BuiltFont(const std::string& file) {
  static const StrokedFont triplex = *LoadStrokedFont(DataDir + "/TRIP.CHR");
  static const StrokedFont gothic = *LoadStrokedFont(DataDir + "/GOTH.CHR");
  return file == "TRIP.CHR" ? triplex : gothic;
}

std::string RequiredCharacters() {
  std::string characters;
  for (int code = 33; code <= 126; ++code) characters += static_cast<char>(code);
  return characters + "\x84\x94\x81\x8E\x99\x9A\xE1";
}

// How far the H reaches above the baseline.
int CapitalsHeight(const StrokedFont& font) {
  const auto& capital = *font.Glyph('H');
  return std::max_element(capital.begin(), capital.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
}

class BuiltFontTest : public testing::TestWithParam<std::string> {};

TEST_P(BuiltFontTest, LoadsWithItsName) {
  const auto font = LoadStrokedFont(DataDir + "/" + GetParam());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->name, GetParam().substr(0, 4));
  EXPECT_EQ(font->firstChar, 32);
  EXPECT_EQ(font->baseline, 0);
  EXPECT_LT(font->descender, -3);
  // Hershey capitals are 21 units high: 18 font units.
  EXPECT_NEAR(CapitalsHeight(*font), 18, 1);
}

// A coordinate that wrapped around in 7 bits would land far outside the
// letter's box: every stroke stays between the descenders and half a capital
// above the capitals, and within the advance width.
TEST_P(BuiltFontTest, EveryRequiredGlyphIsDrawnInsideItsBox) {
  const StrokedFont& font = BuiltFont(GetParam());
  const int capitals = CapitalsHeight(font);
  for (char character : RequiredCharacters()) {
    const auto code = static_cast<uint8_t>(character);
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{code});
    const auto* glyph = font.Glyph(code);
    ASSERT_NE(glyph, nullptr);
    EXPECT_GT(font.Width(code), 0);
    EXPECT_TRUE(std::any_of(glyph->begin(), glyph->end(), [](const GlyphStroke& s) { return s.draw; }));
    for (const auto& stroke : *glyph) {
      EXPECT_GE(stroke.y, font.descender - 2);
      EXPECT_LE(stroke.y, capitals + capitals / 2);
      EXPECT_GE(stroke.x, -2);
      EXPECT_LE(stroke.x, font.Width(code) + 2);
    }
  }
  EXPECT_GT(font.Width(' '), 0);
  EXPECT_EQ(font.Glyph(' '), nullptr);
  EXPECT_EQ(font.Glyph(0x7F), nullptr);
  EXPECT_EQ(font.Width(0xE2), 0);  // past the last glyph
}

// An umlaut is its base letter with two dots above it.
TEST_P(BuiltFontTest, UmlautsAreTheBaseLetterWithDotsAbove) {
  const StrokedFont& font = BuiltFont(GetParam());
  const std::pair<char, uint8_t> umlauts[] = {{'a', 0x84}, {'o', 0x94}, {'u', 0x81},
                                              {'A', 0x8E}, {'O', 0x99}, {'U', 0x9A}};
  for (const auto& [base, umlaut] : umlauts) {
    SCOPED_TRACE(base);
    const auto& letter = *font.Glyph(static_cast<uint8_t>(base));
    const auto& dotted = *font.Glyph(umlaut);
    ASSERT_GT(dotted.size(), letter.size());
    EXPECT_TRUE(std::equal(letter.begin(), letter.end(), dotted.begin(), [](auto& a, auto& b) {
      return a.draw == b.draw && a.x == b.x && a.y == b.y;
    }));
    const int letterTop = std::max_element(letter.begin(), letter.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
    int leftDots = 0, rightDots = 0;
    const int centre = font.Width(umlaut) / 2;
    for (auto stroke = dotted.begin() + static_cast<std::ptrdiff_t>(letter.size()); stroke != dotted.end(); ++stroke) {
      EXPECT_GT(stroke->y, letterTop);
      (stroke->x < centre ? leftDots : rightDots)++;
    }
    EXPECT_GT(leftDots, 0);
    EXPECT_GT(rightDots, 0);
    EXPECT_EQ(font.Width(umlaut), font.Width(static_cast<uint8_t>(base)));
  }
}

INSTANTIATE_TEST_SUITE_P(BuiltFonts, BuiltFontTest, testing::Values("TRIP.CHR", "GOTH.CHR"),
                         [](const auto& param) { return param.param.substr(0, 4); });

// Some JHF files wrap long glyphs at 72 columns: the same glyphs wrapped give
// the same font.
TEST(ChrConvertTest, WrappedGlyphLinesGiveTheSameFont) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "chr_convert_wrapped";
  std::filesystem::create_directories(dir);
  std::ifstream in(std::string(HERSHEY_DIR) + "/rowmant.jhf");
  std::ofstream wrapped(dir / "rowmant.jhf");
  for (std::string line; std::getline(in, line);) {
    for (size_t at = 0; at < line.size(); at += 72) wrapped << line.substr(at, 72) << "\n";
  }
  wrapped.close();
  const std::string command = std::string(ZWIRBEL_CHR_CONVERT) + " " + (dir / "rowmant.jhf").string() + " TRIP " +
                              (dir / "TRIP.CHR").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto bytes = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(bytes(dir / "TRIP.CHR"), bytes(DataDir + "/TRIP.CHR"));
}

// The advance width of a text, as the device measures it: the sum of the
// widths times the size factor, here as a fraction.
struct FitCase {
  const char* file;
  const char* text;
  int multiplier, divisor;
  int room;  // pixels
};

// The text as the reader's terminal shows it: code page 437 in UTF-8.
void PrintTo(const FitCase& c, std::ostream* out) { *out << Cp437ToUtf8(c.text); }

class TextFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(TextFitTest, TextFitsWhereTheScreenPutsIt) {
  const FitCase& fit = GetParam();
  const StrokedFont& font = BuiltFont(fit.file);
  int units = 0;
  for (char character : std::string(fit.text)) units += font.Width(static_cast<uint8_t>(character));
  EXPECT_LE(static_cast<double>(units) * fit.multiplier / fit.divisor, fit.room) << Cp437ToUtf8(fit.text);
}

// Size 1 is 3/5, size 3 is 3/4, size 4 is 1; the logo stretches 15/1 across.
// Every menu label between the 2-pixel bevels of a 300-pixel button, a few pixels spare.
std::vector<FitCase> MenuLabelFits() {
  std::vector<FitCase> cases;
  for (const std::string& label : MainMenuLabels) cases.push_back({"TRIP.CHR", label.c_str(), 3, 4, 292});
  for (const std::string& label : DifficultyLabels) cases.push_back({"TRIP.CHR", label.c_str(), 3, 4, 292});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MenuLabels, TextFitTest, testing::ValuesIn(MenuLabelFits()));

// Every status caption inside its window's edges.
std::vector<FitCase> StatusCaptionFits() {
  std::vector<FitCase> cases;
  for (const StatusField& field : StatusFields) {
    cases.push_back({"TRIP.CHR", field.caption, 3, 5, field.windowX2 - field.windowX1 - 3});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(StatusCaptions, TextFitTest, testing::ValuesIn(StatusCaptionFits()));

INSTANTIATE_TEST_SUITE_P(
    ScreenTexts, TextFitTest,
    testing::Values(
        // The longest life-lost line inside its band, the longest caption across the screen.
        FitCase{"TRIP.CHR", "Sie haben sich jetzt zu oft in Schwanz gebissen und sind Tot.", 3, 5, 620},
        FitCase{"TRIP.CHR", "Starten einer Mission, Laden, Speichern, Bestenliste:", 3, 5, 640},
        // The logo: "Computerprogramme" from x = 270, "QX" stretched from x = 0.
        FitCase{"TRIP.CHR", "Computerprogramme", 1, 1, 370}, FitCase{"GOTH.CHR", "QX", 15, 1, 640}));

// The height a text's top is placed by. The triplex's captions and labels lie
// under the edges of their windows and buttons: it leaves room above the highest
// accent, two rows at the smallest size (3/5). The gothic draws only the logo
// and the banner's title lines, under no edge: its top is its capitals'.
TEST(FontHeightTest, TriplexTopLeavesRoomForAccentsGothicTopIsItsCapitals) {
  const StrokedFont& triplex = BuiltFont("TRIP.CHR");
  int highest = 0;
  for (const auto& glyph : triplex.glyphs) {
    for (const auto& stroke : glyph) highest = std::max(highest, stroke.y);
  }
  EXPECT_GE((triplex.capitalHeight - highest) * 3.0 / 5, 2);
  const StrokedFont& gothic = BuiltFont("GOTH.CHR");
  EXPECT_EQ(gothic.capitalHeight, CapitalsHeight(gothic));
}

TEST(FontHeightTest, TextsFitTheirBarsAndTheScreen) {
  const StrokedFont& triplex = BuiltFont("TRIP.CHR");
  const int triplexHeight = triplex.capitalHeight - triplex.descender;
  // A caption's top is on the window's top edge; the caption strip ends 21 rows below.
  EXPECT_LE(triplexHeight * 3.0 / 5, 21);
  // A label's top is on the top edge of its 30-row button.
  EXPECT_LE(triplexHeight * 3.0 / 4, 30);
  // "QX" stretched 10/1 down, its top at row 1.
  const StrokedFont& gothic = BuiltFont("GOTH.CHR");
  EXPECT_LE(1 + (gothic.capitalHeight - gothic.descender) * 10, 479);
}

StrokedFont SmallFont() {
  StrokedFont font;
  font.name = "TEST";
  font.firstChar = 'A';
  font.capitalHeight = 20;
  font.baseline = 0;
  font.descender = -7;
  font.glyphs = {{{false, 0, 0}, {true, 63, 63}, {true, -64, -64}}, {}, {{false, 5, -1}, {true, 1, 30}}};
  font.widths = {20, 10, 255};
  return font;
}

// SmallFont with glyph C made of `records` lines.
StrokedFont FontWithGlyphC(size_t records) {
  StrokedFont font = SmallFont();
  font.glyphs[2].clear();
  for (size_t i = 0; i < records; ++i) font.glyphs[2].push_back({true, static_cast<int>(i % 20), static_cast<int>(i % 7)});
  return font;
}

void ExpectSameFont(const StrokedFont& parsed, const StrokedFont& original) {
  EXPECT_EQ(parsed.name, original.name);
  EXPECT_EQ(parsed.firstChar, original.firstChar);
  EXPECT_EQ(parsed.capitalHeight, original.capitalHeight);
  EXPECT_EQ(parsed.baseline, original.baseline);
  EXPECT_EQ(parsed.descender, original.descender);
  EXPECT_EQ(parsed.widths, original.widths);
  ASSERT_EQ(parsed.glyphs.size(), original.glyphs.size());
  for (size_t i = 0; i < parsed.glyphs.size(); ++i) {
    ASSERT_EQ(parsed.glyphs[i].size(), original.glyphs[i].size()) << "glyph " << i;
    for (size_t j = 0; j < parsed.glyphs[i].size(); ++j) {
      EXPECT_EQ(parsed.glyphs[i][j].draw, original.glyphs[i][j].draw);
      EXPECT_EQ(parsed.glyphs[i][j].x, original.glyphs[i][j].x);
      EXPECT_EQ(parsed.glyphs[i][j].y, original.glyphs[i][j].y);
    }
  }
}

TEST(StrokedFontTest, EncodedFontParsesBackToTheSameStrokes) {
  for (const StrokedFont& font : {SmallFont(), BuiltFont("TRIP.CHR"), BuiltFont("GOTH.CHR")}) {
    SCOPED_TRACE(font.name);
    const auto parsed = ParseStrokedFont(EncodeStrokedFont(font));
    ASSERT_TRUE(parsed);
    ExpectSameFont(*parsed, font);
  }
}

// --top-at-capitals, which the build gives the gothic, changes the height a
// text's top is placed by and nothing else: converted without it, the gothic
// has the same glyphs and widths and room above its highest accent again.
TEST(ChrConvertTest, TopAtCapitalsChangesOnlyTheHeightOfTheTop) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "chr_convert_top";
  std::filesystem::create_directories(dir);
  const std::string command = std::string(ZWIRBEL_CHR_CONVERT) + " " + HERSHEY_DIR + "/gothiceng.jhf GOTH " +
                              (dir / "GOTH.CHR").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto withRoom = LoadStrokedFont((dir / "GOTH.CHR").string());
  ASSERT_TRUE(withRoom);
  const StrokedFont& built = BuiltFont("GOTH.CHR");
  EXPECT_GT(withRoom->capitalHeight, built.capitalHeight);
  StrokedFont expected = built;
  expected.capitalHeight = withRoom->capitalHeight;
  ExpectSameFont(*withRoom, expected);
}

TEST(StrokedFontTest, EncodingLaysOutTheHeaderAsTheFormatSays) {
  const std::vector<uint8_t> bytes = EncodeStrokedFont(SmallFont());
  const std::string start(bytes.begin(), bytes.begin() + 20);
  EXPECT_EQ(start, "PK\b\bBGI Stroked Font");
  EXPECT_EQ(bytes[0x80], '+');
  EXPECT_EQ(bytes[0x80 + 1], 3);    // glyphs
  EXPECT_EQ(bytes[0x80 + 4], 'A');  // first character
  EXPECT_EQ(bytes[0x80 + 5], 16 + 3 * 3);
  // Glyph A's first stroke: move to (0, 0); the second: draw to (63, 63).
  const size_t strokes = 0x80 + 16 + 3 * 3;
  EXPECT_EQ(bytes[strokes], 0x80);
  EXPECT_EQ(bytes[strokes + 1], 0x00);
  EXPECT_EQ(bytes[strokes + 2], 0x80 | 63);
  EXPECT_EQ(bytes[strokes + 3], 0x80 | 63);
}

TEST(StrokedFontTest, EncodingRefusesCoordinatesOutsideSevenBits) {
  StrokedFont font = SmallFont();
  font.glyphs[0].push_back({true, 64, 0});
  EXPECT_THROW(EncodeStrokedFont(font), std::invalid_argument);
  font.glyphs[0].back() = {true, 0, -65};
  EXPECT_THROW(EncodeStrokedFont(font), std::invalid_argument);
}

TEST(StrokedFontTest, GlyphsOutsideTheFontAreBlank) {
  const auto font = ParseStrokedFont(EncodeStrokedFont(SmallFont()));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Glyph('@'), nullptr);
  EXPECT_EQ(font->Width('@'), 0);
  EXPECT_EQ(font->Glyph('D'), nullptr);
  EXPECT_EQ(font->Width('D'), 0);
  EXPECT_EQ(font->Glyph('B'), nullptr);  // in the font, no strokes
  EXPECT_EQ(font->Width('B'), 10);
  EXPECT_NE(font->Glyph('C'), nullptr);
}

void PutU16(std::vector<uint8_t>& bytes, size_t at, size_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

struct MalformedCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedFontTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFontTest, IsRejected) {
  std::vector<uint8_t> bytes = EncodeStrokedFont(SmallFont());
  ASSERT_TRUE(ParseStrokedFont(bytes));
  GetParam().spoil(bytes);
  EXPECT_FALSE(ParseStrokedFont(bytes));
}

// The header fields follow the 1A that ends the description; the font data
// starts at 0x80.
size_t HeaderFields(const std::vector<uint8_t>& bytes) {
  return static_cast<size_t>(std::find(bytes.begin(), bytes.end(), 0x1A) - bytes.begin()) + 1;
}
size_t DataSizeField(const std::vector<uint8_t>& bytes) { return HeaderFields(bytes) + 6; }
constexpr size_t Data = 0x80;
// Where glyph C's strokes start, from the start of the strokes.
size_t GlyphCOffset(const std::vector<uint8_t>& bytes) { return bytes[Data + 16 + 4] | bytes[Data + 16 + 5] << 8; }

INSTANTIATE_TEST_SUITE_P(
    MalformedFonts, MalformedFontTest,
    testing::Values(
        MalformedCase{"Empty", [](auto& b) { b.clear(); }},
        MalformedCase{"WrongSignature", [](auto& b) { b[2] = 'X'; }},
        MalformedCase{"NoDescriptionEnd", [](auto& b) { std::fill(b.begin() + 4, b.begin() + 256, 'x'); }},
        MalformedCase{"TruncatedInTheHeader", [](auto& b) { b.resize(HeaderFields(b) + 4); }},
        MalformedCase{"TruncatedInTheStrokes", [](auto& b) { b.resize(b.size() - 3); }},
        MalformedCase{"HeaderSizePastTheEnd", [](auto& b) { PutU16(b, HeaderFields(b), b.size() + 1); }},
        MalformedCase{"DataSizePastTheEnd", [](auto& b) { PutU16(b, DataSizeField(b), b.size()); }},
        MalformedCase{"NotStroked", [](auto& b) { b[Data] = '-'; }},
        MalformedCase{"NoGlyphs", [](auto& b) { PutU16(b, Data + 1, 0); }},
        MalformedCase{"GlyphTablePastTheEnd", [](auto& b) { PutU16(b, Data + 1, 1000); }},
        MalformedCase{"StrokesOffsetPastTheEnd", [](auto& b) { PutU16(b, Data + 5, 5000); }},
        MalformedCase{"GlyphOffsetPastTheEnd", [](auto& b) { PutU16(b, Data + 16 + 2, 5000); }},
        MalformedCase{"GlyphLongerThanAnyRealOne",
                      [](auto& b) {
                        // Every glyph shares glyph C's strokes, made one record too long.
                        b = EncodeStrokedFont(FontWithGlyphC(MaxGlyphStrokeRecords + 1));
                        for (size_t glyph = 0; glyph < 2; ++glyph) PutU16(b, Data + 16 + 2 * glyph, GlyphCOffset(b));
                      }},
        MalformedCase{"FillHintsLongerThanAnyRealGlyph",
                      [](auto& b) {
                        // The glyph's draws become fill hints: they count as records too.
                        b = EncodeStrokedFont(FontWithGlyphC(MaxGlyphStrokeRecords + 1));
                        const size_t strokes = Data + 16 + 3 * 3 + GlyphCOffset(b);
                        for (size_t at = strokes; at + 2 < b.size(); at += 2) b[at] &= 0x7F;
                      }}),
    [](const auto& param) { return std::string(param.param.name); });

// A glyph of as many records as a glyph may have is read whole.
TEST(StrokedFontTest, GlyphOfTheMostStrokesAGlyphMayHaveIsRead) {
  const StrokedFont font = FontWithGlyphC(MaxGlyphStrokeRecords);
  const auto parsed = ParseStrokedFont(EncodeStrokedFont(font));
  ASSERT_TRUE(parsed);
  ExpectSameFont(*parsed, font);
}

// A glyph that runs to the end of the data without its end mark ends there,
// with every stroke before it; half a stroke at the very end is not one.
TEST(StrokedFontTest, GlyphWithoutEndMarkEndsWithTheData) {
  for (size_t cut : {2, 3}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes = EncodeStrokedFont(SmallFont());
    bytes.resize(bytes.size() - 2);  // the last glyph's end mark
    if (cut == 3) bytes.push_back(0x85);
    PutU16(bytes, DataSizeField(bytes), bytes.size() - Data);
    const auto font = ParseStrokedFont(bytes);
    ASSERT_TRUE(font);
    ExpectSameFont(*font, SmallFont());
  }
}

// Random damage to a real font: the reader either rejects it or gives glyphs
// it can walk; under the sanitizers any read out of bounds fails the test.
TEST(StrokedFontTest, SurvivesRandomDamage) {
  const std::vector<uint8_t> original = EncodeStrokedFont(BuiltFont("TRIP.CHR"));
  std::mt19937 random(437);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = original;
    const int damage = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < damage; ++i) {
      const size_t at = random() % (round % 2 ? 0x80 + 0x200 : bytes.size());
      bytes[at] = static_cast<uint8_t>(random());
    }
    if (round % 5 == 0) bytes.resize(random() % bytes.size());
    if (const auto font = ParseStrokedFont(bytes)) {
      ++parsed;
      for (int code = 0; code < 256; ++code) {
        if (const auto* glyph = font->Glyph(static_cast<uint8_t>(code))) {
          for (const auto& stroke : *glyph) {
            ASSERT_TRUE(stroke.x >= -64 && stroke.x <= 63 && stroke.y >= -64 && stroke.y <= 63);
          }
        }
        ASSERT_LE(font->Width(static_cast<uint8_t>(code)), 255);
      }
    }
  }
  EXPECT_GT(parsed, 0);  // the damage also hits bytes that do not matter
}

template <size_t Rows>
bool AllRows(const std::array<uint8_t, Rows>& glyph, uint8_t value) {
  return std::all_of(glyph.begin(), glyph.end(), [value](uint8_t row) { return row == value; });
}

template <size_t Rows>
void ExpectCp437Glyphs(const std::array<std::array<uint8_t, Rows>, 256>& font) {
  EXPECT_TRUE(AllRows(font[' '], 0x00));
  EXPECT_TRUE(AllRows(font[0xDB], 0xFF));  // full block
  EXPECT_TRUE(AllRows(font[0xDD], 0xF0));  // left half
  EXPECT_NE(font[0x84], font['a']);        // ä
  EXPECT_EQ(font[0xDF][0], 0xFF);          // upper half
  EXPECT_EQ(font[0xDF][Rows - 1], 0x00);
  // Every printable character and the graphic characters of 01-1F have ink.
  for (int code = 1; code < 256; ++code) {
    if (code == ' ' || code == 0xFF) continue;
    EXPECT_FALSE(AllRows(font[code], 0x00)) << "code " << code;
  }
  // The A: a narrow apex above a wide crossbar.
  std::vector<int> inkPerRow;
  for (uint8_t row : font['A']) {
    if (row) inkPerRow.push_back(std::popcount(row));
  }
  ASSERT_GE(inkPerRow.size(), Rows / 2);
  EXPECT_LT(inkPerRow.front(), *std::max_element(inkPerRow.begin(), inkPerRow.end()));
}

TEST(BitmapFontTest, Font8x16HasTheCodePage437Glyphs) { ExpectCp437Glyphs(Font8x16); }
TEST(BitmapFontTest, Font8x8HasTheCodePage437Glyphs) { ExpectCp437Glyphs(Font8x8); }

}  // namespace
