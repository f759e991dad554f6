#include "platform/graphics_device.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <utility>

#include "platform/bitmap_fonts.h"
#include "platform/console.h"
#include "platform/machine.h"

GraphicsDevice Graphics;

namespace {

constexpr int LastFillPattern = 11;
constexpr int UserLineStyle = 4;
constexpr int ThickWidth = 3;
constexpr int LastColour = 15;
constexpr int LastJustification = 2;
constexpr int LastTextSize = 10;
constexpr int MaxUserScaleAcross = 639;
constexpr int MaxUserScaleDown = 479;
constexpr int BitmapCell = 8;  // font 0: 8 x 8 dots

// 8 rows of 8 pixels, bit 7 leftmost, repeating from screen pixel (0, 0).
constexpr std::array<std::array<uint8_t, 8>, LastFillPattern + 1> FillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
}};

// Line styles 0 to 3 (solid, dotted, centre, dashed); style 4 takes the caller's
// pattern. The first pixel of a line takes bit 15.
constexpr std::array<unsigned, UserLineStyle> LinePatterns = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};
constexpr unsigned FirstLinePatternBit = 0x8000;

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

// Bresenham from (x1, y1) to (x2, y2), both end points included: visit(x, y)
// for each pixel in order. The axis along which the line is longer steps at
// every pixel, so the loop is counted and only the other step is decided.
template <typename Visit>
void WalkLine(int x1, int y1, int x2, int y2, Visit visit) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  if (dx >= -dy) {
    for (int pixel = 0;; ++pixel) {
      visit(x1, y1);
      if (pixel == dx) return;
      const int twiceError = 2 * error;
      error += dy;
      x1 += stepX;
      if (twiceError <= dx) {
        error += dx;
        y1 += stepY;
      }
    }
  }
  for (int pixel = 0;; ++pixel) {
    visit(x1, y1);
    if (pixel == -dy) return;
    const int twiceError = 2 * error;
    error += dx;
    y1 += stepY;
    if (twiceError >= dy) {
      error += dy;
      x1 += stepX;
    }
  }
}

// A row of one colour by the C library's memset: where the compiler knows how
// long a row can be, it writes its own store loop, far slower for rows of
// hundreds of pixels.
[[gnu::noinline]] void FillRow(uint8_t* row, uint8_t colour, std::size_t width) {
  std::memset(row, colour, width);
}

bool OnScreen(int left, int top, int right, int bottom) {
  return left >= 0 && top >= 0 && right < ScreenWidth && bottom < ScreenHeight;
}

bool InRange(int value, int last) { return value >= 0 && value <= last; }

const char* FontFileName(int font) {
  switch (font) {
    case TriplexFont: return "TRIP.CHR";
    case GothicFont: return "GOTH.CHR";
    default: return nullptr;
  }
}

// "Name(a, b, c)", text arguments as they are.
template <typename... Arguments>
std::string CallText(const char* name, const Arguments&... arguments) {
  std::ostringstream out;
  out << name << '(';
  [[maybe_unused]] const char* separator = "";
  ((out << separator << arguments, separator = ", "), ...);
  out << ')';
  return out.str();
}

}  // namespace

template <typename... Arguments>
void GraphicsDevice::Log(const char* name, const Arguments&... arguments) {
  if (logging_) log_.push_back(CallText(name, arguments...));
}

void GraphicsDevice::InitGraph(int driver, int mode, const std::string& driverDirectory) {
  Log("InitGraph", driver, mode, driverDirectory);
  std::string whyNot;
  if (!PC.Host().OpenDisplay(whyNot)) {
    std::cerr << "zwirbel: graphics: " << whyNot << '\n';
    PC.DiscardClip();
    graphicsMode_ = false;
    return;
  }
  InitWithoutDisplay();
  dataDirectory_ = driverDirectory;  // where the font files are looked for first
}

void GraphicsDevice::InitWithoutDisplay() {
  graphicsMode_ = true;
  settings_ = DeviceSettings{};
  pixels_.fill(0);
}

void GraphicsDevice::CloseGraph() {
  Log("CloseGraph");
  RequireGraphics();
  graphicsMode_ = false;
}

void GraphicsDevice::ClearDevice() {
  Log("ClearDevice");
  RequireGraphics();
  pixels_.fill(0);
  settings_.currentX = 0;
  settings_.currentY = 0;
}

void GraphicsDevice::SetBkColor(int colour) {
  Log("SetBkColor", colour);
  RequireGraphics();
  if (InRange(colour, LastColour)) settings_.backColour = colour;
}

void GraphicsDevice::SetColor(int colour) {
  Log("SetColor", colour);
  RequireGraphics();
  settings_.colour = colour & LastColour;
}

void GraphicsDevice::SetFillStyle(int pattern, int colour) {
  Log("SetFillStyle", pattern, colour);
  RequireGraphics();
  if (!InRange(pattern, LastFillPattern)) return;
  settings_.fillPattern = pattern;
  settings_.fillColour = colour & LastColour;
}

void GraphicsDevice::Bar(int x1, int y1, int x2, int y2) {
  Log("Bar", x1, y1, x2, y2);
  RequireGraphics();
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), ScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
  if (left > right || top > bottom) return;
  const auto& pattern = FillPatterns[static_cast<std::size_t>(settings_.fillPattern)];
  const auto fillColour = static_cast<uint8_t>(settings_.fillColour);
  const auto width = static_cast<std::size_t>(right - left + 1);
  for (int y = top; y <= bottom; ++y) {
    uint8_t* row = &pixels_[static_cast<std::size_t>(y * ScreenWidth + left)];
    const uint8_t bits = pattern[static_cast<std::size_t>(y % 8)];
    if (bits == 0xFF || bits == 0) {
      FillRow(row, bits == 0 ? 0 : fillColour, width);
      continue;
    }
    // The pattern row as pixels, twice over, so that eight bytes from any
    // column's place in it are the next eight pixels.
    std::array<uint8_t, 16> cycle{};
    for (std::size_t k = 0; k < 8; ++k) {
      cycle[k] = cycle[k + 8] = (bits & (0x80 >> k)) != 0 ? fillColour : 0;
    }
    const uint8_t* eight = &cycle[static_cast<std::size_t>(left % 8)];
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) std::memcpy(row + x, eight, 8);
    std::memcpy(row + x, eight, width - x);
  }
}

void GraphicsDevice::Line(int x1, int y1, int x2, int y2) {
  Log("Line", x1, y1, x2, y2);
  RequireGraphics();
  DrawLine(x1, y1, x2, y2);
}

void GraphicsDevice::Rectangle(int x1, int y1, int x2, int y2) {
  Log("Rectangle", x1, y1, x2, y2);
  RequireGraphics();
  // A thick line widens across itself only: the top and bottom edges reach one
  // pixel further out so that the corners are square.
  const int reach = settings_.thickness == ThickWidth ? (x1 <= x2 ? 1 : -1) : 0;
  DrawLine(x1 - reach, y1, x2 + reach, y1);
  DrawLine(x2, y1, x2, y2);
  DrawLine(x2 + reach, y2, x1 - reach, y2);
  DrawLine(x1, y2, x1, y1);
}

void GraphicsDevice::SetLineStyle(int style, unsigned pattern, int thickness) {
  Log("SetLineStyle", style, pattern, thickness);
  RequireGraphics();
  if (!InRange(style, UserLineStyle) || !InRange(thickness, ThickWidth)) return;
  settings_.lineStyle = style;
  settings_.linePattern =
      style == UserLineStyle ? (pattern & 0xFFFF) : LinePatterns[static_cast<std::size_t>(style)];
  settings_.thickness = thickness;
}

void GraphicsDevice::SetTextStyle(int font, int direction, int size) {
  Log("SetTextStyle", font, direction, size);
  RequireGraphics();
  settings_.direction = direction;
  settings_.userCharSize = false;
  settings_.userMx = settings_.userDx = settings_.userMy = settings_.userDy = 1;
  if (font == BitmapFont || Font(font) != nullptr) {
    settings_.font = font;
    settings_.charSize = std::clamp(size, 1, LastTextSize);
  } else {
    settings_.font = BitmapFont;
    settings_.charSize = 1;
  }
}

void GraphicsDevice::SetTextJustify(int horizontal, int vertical) {
  Log("SetTextJustify", horizontal, vertical);
  RequireGraphics();
  if (!InRange(horizontal, LastJustification) || !InRange(vertical, LastJustification)) return;
  settings_.justifyH = horizontal;
  settings_.justifyV = vertical;
}

void GraphicsDevice::SetUserCharSize(int mx, int dx, int my, int dy) {
  Log("SetUserCharSize", mx, dx, my, dy);
  RequireGraphics();
  // A divisor of 0 or a negative factor has no sensible meaning: ignored like
  // the factors too large for the screen.
  if (!InRange(mx, MaxUserScaleAcross) || !InRange(dx, MaxUserScaleAcross) ||
      !InRange(my, MaxUserScaleDown) || !InRange(dy, MaxUserScaleDown) || dx == 0 || dy == 0) {
    return;
  }
  settings_.userCharSize = true;
  settings_.userMx = mx;
  settings_.userDx = dx;
  settings_.userMy = my;
  settings_.userDy = dy;
}

void GraphicsDevice::OutTextXY(int x, int y, const std::string& text) {
  Log("OutTextXY", x, y, text);
  RequireGraphics();
  if (const StrokedFont* font = Font(settings_.font)) {
    OutStrokedText(x, y, text, *font);
  } else {
    OutBitmapText(x, y, text);
  }
}

uint8_t GraphicsDevice::PixelAt(int x, int y) const {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return 0;
  return pixels_[static_cast<std::size_t>(y * ScreenWidth + x)];
}

int GraphicsDevice::TextWidth(const std::string& text) {
  if (const StrokedFont* font = Font(settings_.font)) {
    return Scaled(AdvanceInFontUnits(*font, text), StrokedScale(settings_).across);
  }
  return BitmapCell * settings_.charSize * static_cast<int>(text.size());
}

void GraphicsDevice::PutPixel(int x, int y, int colour) { Plot(x, y, colour); }

void GraphicsDevice::SetFontFolder(const std::string& folder) { fontFolder_ = folder; }

void GraphicsDevice::StartLog() {
  logging_ = true;
  log_.clear();
}

std::vector<std::string> GraphicsDevice::TakeLog() { return std::exchange(log_, {}); }

void GraphicsDevice::Reset() {
  pixels_.fill(0);
  settings_ = DeviceSettings{};
  graphicsMode_ = false;
  dataDirectory_.clear();
  fontFolder_.clear();
  fonts_ = {};
  fontTried_ = {};
  recentTexts_.clear();
  nextRecentText_ = 0;
  logging_ = false;
  log_.clear();
}

void GraphicsDevice::RequireGraphics() {
  if (graphicsMode_) return;
  Console.WriteText("BGI Error: Graphics not initialized (use InitGraph)");
  Console.WriteLineEnd();
  throw ProgramExit{1};
}

void GraphicsDevice::Plot(int x, int y, int colour) {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
  pixels_[static_cast<std::size_t>(y * ScreenWidth + x)] = static_cast<uint8_t>(colour & LastColour);
}

void GraphicsDevice::DrawLine(int x1, int y1, int x2, int y2) {
  if (settings_.thickness != ThickWidth) {
    ThinLine(x1, y1, x2, y2);
    return;
  }
  // Three pixels wide: rows above and below a line nearer horizontal, columns
  // left and right of a steeper one.
  const bool nearerHorizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  const int offsetX = nearerHorizontal ? 0 : 1;
  const int offsetY = nearerHorizontal ? 1 : 0;
  if (settings_.linePattern == 0xFFFF && x1 != x2 && y1 != y2 &&
      OnScreen(std::min(x1, x2) - offsetX, std::min(y1, y2) - offsetY, std::max(x1, x2) + offsetX,
               std::max(y1, y2) + offsetY)) {
    // The three lines take the same steps: one walk draws them side by side (a
    // row or a column goes quicker as three spans, below).
    const auto colour = static_cast<uint8_t>(settings_.colour);
    const int beside = offsetY * ScreenWidth + offsetX;
    WalkLine(x1, y1, x2, y2, [this, colour, beside](int x, int y) {
      uint8_t* const middle = &pixels_[static_cast<std::size_t>(y * ScreenWidth + x)];
      middle[-beside] = middle[0] = middle[beside] = colour;
    });
    return;
  }
  ThinLine(x1 - offsetX, y1 - offsetY, x2 - offsetX, y2 - offsetY);
  ThinLine(x1, y1, x2, y2);
  ThinLine(x1 + offsetX, y1 + offsetY, x2 + offsetX, y2 + offsetY);
}

void GraphicsDevice::ThinLine(int x1, int y1, int x2, int y2) {
  if (std::max(x1, x2) < 0 || std::min(x1, x2) >= ScreenWidth || std::max(y1, y2) < 0 ||
      std::min(y1, y2) >= ScreenHeight) {
    return;  // wholly off the screen
  }
  const auto colour = static_cast<uint8_t>(settings_.colour);
  if (settings_.linePattern == 0xFFFF) {
    // Solid: a row is one span, a column one stride; the clipped part of the
    // same pixels that the general loop below would plot.
    if (y1 == y2) {
      const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), ScreenWidth - 1);
      FillRow(&pixels_[static_cast<std::size_t>(y1 * ScreenWidth + left)], colour,
              static_cast<std::size_t>(right - left + 1));
      return;
    }
    if (x1 == x2) {
      const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
      for (int y = top; y <= bottom; ++y) pixels_[static_cast<std::size_t>(y * ScreenWidth + x1)] = colour;
      return;
    }
  }
  if (settings_.linePattern == 0xFFFF &&
      OnScreen(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) {
    // Every pixel is drawn and on the screen: no test per pixel.
    WalkLine(x1, y1, x2, y2, [this, colour](int x, int y) {
      pixels_[static_cast<std::size_t>(y * ScreenWidth + x)] = colour;
    });
    return;
  }
  unsigned patternBit = FirstLinePatternBit;
  WalkLine(x1, y1, x2, y2, [this, &patternBit](int x, int y) {
    if ((settings_.linePattern & patternBit) != 0) Plot(x, y, settings_.colour);
    patternBit = patternBit == 1 ? FirstLinePatternBit : patternBit >> 1;
  });
}

const StrokedFont* GraphicsDevice::Font(int number) {
  const char* fileName = FontFileName(number);
  if (fileName == nullptr) return nullptr;
  const auto index = static_cast<std::size_t>(number);
  if (!fontTried_[index]) {
    fontTried_[index] = true;
    fonts_[index] = LoadFont(fileName);
  }
  return fonts_[index] ? &*fonts_[index] : nullptr;
}

// The font file is looked for in the driver directory, the port's own font
// folder and the current directory; the first place that holds it is where the
// font comes from. A font that cannot be had is font 0 to the program; the
// player is told why, once.
std::optional<StrokedFont> GraphicsDevice::LoadFont(const std::string& fileName) const {
  std::vector<std::string> paths;
  for (const std::string& folder : {dataDirectory_, fontFolder_}) {
    if (!folder.empty()) paths.push_back(folder + "/" + fileName);
  }
  paths.push_back(fileName);
  for (const std::string& path : paths) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    std::string whyNot;
    auto font = LoadStrokedFont(path, &whyNot);
    if (!font) std::cerr << "zwirbel: font " << path << ": " << whyNot << "; texts in the bitmap font\n";
    return font;
  }
  std::cerr << "zwirbel: font " << fileName << " not found (looked for";
  for (const std::string& path : paths) std::cerr << ' ' << path;
  std::cerr << "); texts in the bitmap font\n";
  return std::nullopt;
}

// Font y grows upward from the baseline; vertical justification places the
// font's height above the baseline (its capitals and the room above them for
// accents): top puts it at y, centre its middle, bottom the baseline. Each
// glyph's pen starts at the glyph's own origin. Laid out from (0, 0), every
// point is the same distance from where the text is drawn as from there.
GraphicsDevice::TextStrokes& GraphicsDevice::StrokesOf(const std::string& text, const StrokedFont& font) {
  const TextScale scale = StrokedScale(settings_);
  const std::array<int, 6> layout = {scale.across.multiplier, scale.across.divisor, scale.down.multiplier,
                                     scale.down.divisor, settings_.justifyH, settings_.justifyV};
  for (TextStrokes& known : recentTexts_) {
    if (known.font == &font && known.layout == layout && known.text == text) return known;
  }
  constexpr std::size_t RecentTexts = 32;
  if (recentTexts_.size() < RecentTexts) recentTexts_.emplace_back();
  TextStrokes& strokes = recentTexts_[nextRecentText_];
  nextRecentText_ = (nextRecentText_ + 1) % RecentTexts;
  // The place's vectors are kept: a text laid out anew takes no new memory.
  strokes.font = &font;
  strokes.layout = layout;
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
    strokes.left = std::min({strokes.left, line.x1, line.x2});
    strokes.right = std::max({strokes.right, line.x1, line.x2});
    strokes.top = std::min({strokes.top, line.y1, line.y2});
    strokes.bottom = std::max({strokes.bottom, line.y1, line.y2});
  }
  return strokes;
}

// Each pixel once, however many strokes cross it: the pixels are the lines'
// wherever the text stands, since a line's steps depend on its ends' distance only.
void GraphicsDevice::FindRuns(TextStrokes& strokes) {
  const int width = strokes.right - strokes.left + 1, height = strokes.bottom - strokes.top + 1;
  if (width > ScreenWidth || height > ScreenHeight) return;  // never wholly on the screen
  std::vector<uint8_t> covered(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (const TextStrokes::Segment& line : strokes.lines) {
    WalkLine(line.x1 - strokes.left, line.y1 - strokes.top, line.x2 - strokes.left, line.y2 - strokes.top,
             [&covered, width](int x, int y) { covered[static_cast<std::size_t>(y * width + x)] = 1; });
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
  if (settings_.thickness != ThickWidth && settings_.linePattern == 0xFFFF &&
      !strokes.runs.empty() && OnScreen(x + strokes.left, y + strokes.top, x + strokes.right, y + strokes.bottom)) {
    // Thin, solid and wholly on the screen: the pixels the lines cover, each once.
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
