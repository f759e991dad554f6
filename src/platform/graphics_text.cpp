// The graphics device's texts: stroked text, with its lines kept for the texts
// drawn lately, and the 8 x 8 bitmap font.
#include "platform/graphics_device.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bitmap_fonts.h"
#include "platform/graphics_device_internal.h"

using namespace graphics_internal;

namespace {

constexpr int BitmapCell = 8;  // font 0: 8 x 8 dots

struct Ratio {
  int multiplier, divisor;
};
struct TextScale {
  Ratio across, down;
};

// Text sizes 1 to 10 of the stroked fonts; at size 4 one font unit is one pixel.
constexpr std::array<Ratio, LastTextSize> SizeScales = {
    {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3}, {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}}};

// value * ratio to the nearest whole pixel (halves up), so that every scaled
// coordinate rounds the same way. The divisor is always positive.
int Scaled(int value, Ratio ratio) {
  const long long numerator = 2LL * value * ratio.multiplier + ratio.divisor;
  const long long denominator = 2LL * ratio.divisor;
  long long quotient = numerator / denominator;
  if (numerator % denominator < 0) --quotient;
  return static_cast<int>(quotient);
}

// Scaled for one ratio and many values, without a division each. The quotient
// floor(n / D), n = 2 * value * multiplier + divisor and D = 2 * divisor, is
// taken as (n' * M) >> 37 - K with M = ceil(2^37 / D) and n' = n + K * D >= 0,
// for |n| < 2^25: exact, as the error n' * (M * D - 2^37) / (D * 2^37) stays
// below 1 / D.
class Scaler {
 public:
  explicit Scaler(Ratio ratio)
      : ratio_(ratio),
        denominator_(2LL * ratio.divisor),
        multiplier_(((1ULL << Shift) + static_cast<uint64_t>(denominator_) - 1) / static_cast<uint64_t>(denominator_)),
        bias_(((1LL << (Bits - 1)) + denominator_ - 1) / denominator_) {}
  int operator()(int value) const {
    const long long numerator = 2LL * value * ratio_.multiplier + ratio_.divisor;
    if (numerator <= -(1LL << (Bits - 1)) || numerator >= (1LL << (Bits - 1))) return Scaled(value, ratio_);
    const auto shifted = static_cast<uint64_t>(numerator + bias_ * denominator_);
    return static_cast<int>(static_cast<long long>((shifted * multiplier_) >> Shift) - bias_);
  }

 private:
  static constexpr int Bits = 26, Shift = 37;
  // n' < 2^26 + D and M * D - 2^37 < D, for the largest D.
  static_assert(((1LL << Bits) + 2LL * MaxUserScaleAcross) * (2LL * MaxUserScaleAcross) < (1LL << Shift));
  Ratio ratio_;
  long long denominator_;
  uint64_t multiplier_;
  long long bias_;
};

TextScale StrokedScale(const DeviceSettings& settings) {
  if (settings.userCharSize) {
    return {{settings.userMx, settings.userDx}, {settings.userMy, settings.userDy}};
  }
  const Ratio ratio = SizeScales[static_cast<std::size_t>(settings.charSize - 1)];
  return {ratio, ratio};
}

// Where a kept text's line has its side lines: none for a thin text.
template <typename Segment>
LineSide SideOf(bool thick, const Segment& line) {
  return thick ? ThickLineSide(line.x1, line.y1, line.x2, line.y2) : LineSide{0, 0};
}

int AdvanceInFontUnits(const StrokedFont& font, const std::string& text) {
  int units = 0;
  for (char c : text) units += font.Width(static_cast<uint8_t>(c));
  return units;
}

// The left end of a text of `width` pixels justified at x.
int JustifiedLeft(int x, int width, int justifyH) {
  switch (justifyH) {
    case 1: return x - width / 2;
    case 2: return x - width;
    default: return x;
  }
}

}  // namespace

void GraphicsDevice::OutTextXY(int x, int y, const std::string& text) {
  Log("OutTextXY", x, y, text);
  RequireGraphics();
  if (const StrokedFont* font = Font(settings_.font)) {
    OutStrokedText(x, y, text, *font);
  } else {
    OutBitmapText(x, y, text);
  }
}

int GraphicsDevice::TextWidth(const std::string& text) {
  if (const StrokedFont* font = Font(settings_.font)) {
    return Scaled(AdvanceInFontUnits(*font, text), StrokedScale(settings_).across);
  }
  return BitmapCell * settings_.charSize * static_cast<int>(text.size());
}

// Font y grows upward from the baseline; vertical justification places the
// font's height above the baseline (its capitals, and any room above them for
// accents): top puts it at y, centre its middle, bottom the baseline. Each
// glyph's pen starts at the glyph's own origin. Laid out from (0, 0), every
// point is the same distance from where the text is drawn as from there. The
// thickness is part of what a text is kept by, as its pixels differ.
GraphicsDevice::TextStrokes& GraphicsDevice::StrokesOf(const std::string& text, const StrokedFont& font) {
  const TextScale scale = StrokedScale(settings_);
  const std::array<int, 6> layout = {scale.across.multiplier, scale.across.divisor, scale.down.multiplier,
                                     scale.down.divisor, settings_.justifyH, settings_.justifyV};
  const bool thick = settings_.thickness == ThickWidth;
  for (TextStrokes& known : recentTexts_) {
    if (known.font == &font && known.layout == layout && known.thick == thick && known.text == text) return known;
  }
  constexpr std::size_t RecentTexts = 32;
  if (recentTexts_.size() < RecentTexts) recentTexts_.emplace_back();
  TextStrokes& strokes = recentTexts_[nextRecentText_];
  nextRecentText_ = (nextRecentText_ + 1) % RecentTexts;
  // The place's vectors are kept: a text laid out anew takes no new memory.
  strokes.font = &font;
  strokes.layout = layout;
  strokes.thick = thick;
  strokes.text = text;
  strokes.lines.clear();
  strokes.left = strokes.top = 0;
  strokes.right = strokes.bottom = -1;
  strokes.draws = 0;
  strokes.runs.clear();

  const Scaler across(scale.across), down(scale.down);
  const int left = JustifiedLeft(0, across(AdvanceInFontUnits(font, text)), settings_.justifyH);
  const int capitalHeight = down(font.capitalHeight);
  const int baseline = settings_.justifyV == 2 ? capitalHeight : settings_.justifyV == 1 ? capitalHeight / 2 : 0;
  int advance = 0;  // font units from the text's left end
  for (char c : text) {
    const auto character = static_cast<uint8_t>(c);
    if (const auto* glyph = font.Glyph(character)) {
      int penX = left + across(advance), penY = baseline;
      for (const GlyphStroke& stroke : *glyph) {
        const int screenX = left + across(advance + stroke.x);
        const int screenY = baseline - down(stroke.y);
        if (stroke.draw) strokes.lines.push_back({penX, penY, screenX, screenY});
        penX = screenX;
        penY = screenY;
      }
    }
    advance += font.Width(character);
  }
  if (!strokes.lines.empty()) {
    strokes.left = strokes.top = INT_MAX;
    strokes.right = strokes.bottom = INT_MIN;
  }
  for (const TextStrokes::Segment& line : strokes.lines) {
    const LineSide side = SideOf(strokes.thick, line);
    strokes.left = std::min(strokes.left, std::min(line.x1, line.x2) - side.x);
    strokes.right = std::max(strokes.right, std::max(line.x1, line.x2) + side.x);
    strokes.top = std::min(strokes.top, std::min(line.y1, line.y2) - side.y);
    strokes.bottom = std::max(strokes.bottom, std::max(line.y1, line.y2) + side.y);
  }
  return strokes;
}

// Each pixel once, however many strokes cross it: the pixels are the lines'
// wherever the text stands, since a line's steps depend on its ends' distance
// only. A thick line's are its walk's and those of the same walk one pixel to
// either side, as the device draws it where it lies wholly on the screen.
void GraphicsDevice::FindRuns(TextStrokes& strokes) {
  const int width = strokes.right - strokes.left + 1, height = strokes.bottom - strokes.top + 1;
  if (width > ScreenWidth || height > ScreenHeight) return;  // never wholly on the screen
  std::vector<uint8_t> covered(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (const TextStrokes::Segment& line : strokes.lines) {
    const LineSide side = SideOf(strokes.thick, line);
    const int beside = side.y * width + side.x;
    WalkLine(line.x1 - strokes.left, line.y1 - strokes.top, line.x2 - strokes.left, line.y2 - strokes.top,
             [&covered, width, beside](int x, int y) {
               uint8_t* const middle = &covered[static_cast<std::size_t>(y * width + x)];
               middle[-beside] = middle[0] = middle[beside] = 1;
             });
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &covered[static_cast<std::size_t>(y * width)];
    for (int x = 0; x < width;) {
      uint64_t eight = 0;
      if (x + 8 <= width && (std::memcpy(&eight, row + x, 8), eight == 0)) {
        x += 8;
        continue;
      }
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && row[x] != 0) ++x;
      strokes.runs.push_back({strokes.left + start, strokes.top + y, x - start});
    }
  }
  // Far more than any of the program's texts (its largest has some 2,300): a
  // text beyond it is drawn by its lines, so that the kept texts stay small.
  constexpr std::size_t MostRuns = 8192;
  if (strokes.runs.size() > MostRuns) strokes.runs = {};
}

[[gnu::flatten]] void GraphicsDevice::OutStrokedText(int x, int y, const std::string& text,
                                                     const StrokedFont& font) {
  TextStrokes& strokes = StrokesOf(text, font);
  // A text drawn once may never come again: its runs are worth finding the second time.
  if (strokes.draws < 2 && ++strokes.draws == 2) FindRuns(strokes);
  if (settings_.linePattern == 0xFFFF && !strokes.runs.empty() &&
      OnScreen(x + strokes.left, y + strokes.top, x + strokes.right, y + strokes.bottom)) {
    // Solid and wholly on the screen: the pixels the lines cover, each once.
    const auto colour = static_cast<uint8_t>(settings_.colour);
    for (const TextStrokes::Run& run : strokes.runs) {
      std::memset(&pixels_[static_cast<std::size_t>((y + run.y) * ScreenWidth + x + run.x)], colour,
                  static_cast<std::size_t>(run.length));
    }
    return;
  }
  for (const TextStrokes::Segment& line : strokes.lines) {
    DrawLine(x + line.x1, y + line.y1, x + line.x2, y + line.y2);
  }
}

// Each dot of the 8 x 8 font as n x n pixels at size n; vertical justification
// places the whole cell.
void GraphicsDevice::OutBitmapText(int x, int y, const std::string& text) {
  const int dot = settings_.charSize;
  const int cell = BitmapCell * dot;
  const int left = JustifiedLeft(x, TextWidth(text), settings_.justifyH);
  const int top = settings_.justifyV == 2   ? y
                  : settings_.justifyV == 1 ? y - cell / 2
                                            : y - cell + 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& rows = Font8x8[static_cast<uint8_t>(text[i])];
    const int cellLeft = left + static_cast<int>(i) * cell;
    for (int row = 0; row < BitmapCell; ++row) {
      for (int column = 0; column < BitmapCell; ++column) {
        if ((rows[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
        for (int py = 0; py < dot; ++py) {
          for (int px = 0; px < dot; ++px) {
            Plot(cellLeft + column * dot + px, top + row * dot + py, settings_.colour);
          }
        }
      }
    }
  }
}
