// The graphics device's state and settings, its fonts and its call log; bars and
// lines are in graphics_shapes.cpp, texts in graphics_text.cpp.
#include "platform/graphics_device.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <utility>

#include "platform/graphics_device_internal.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/utf8.h"

using namespace graphics_internal;

namespace {

constexpr int UserLineStyle = 4;
constexpr int LastJustification = 2;

// Line styles 0 to 3 (solid, dotted, centre, dashed); style 4 takes the caller's
// pattern.
constexpr std::array<unsigned, UserLineStyle> LinePatterns = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// Both ends are included, so the callers pass the last valid value, not a count.
bool InRange(int value, int last) { return value >= 0 && value <= last; }

const char* FontFileName(int font) {
  switch (font) {
    case TriplexFont: return "TRIP.CHR";
    case GothicFont: return "GOTH.CHR";
    default: return nullptr;
  }
}

}  // namespace

// A display that cannot be opened is reported on standard error and leaves graphics mode off;
// nothing is thrown here, and the earlier settings, pixels and driver directory stay as they were.
void GraphicsDevice::InitGraph(int driver, int mode, const std::string& driverDirectory) {
  Log("InitGraph", driver, mode, driverDirectory);
  std::string whyNot;
  if (!PC.OpenDisplay(whyNot)) {
    std::cerr << "zwirbel: graphics: " << whyNot << '\n';
    graphicsMode_ = false;
    UpdateInlineWays();
    return;
  }
  InitWithoutDisplay();
  dataDirectory_ = driverDirectory;  // where the font files are looked for first
}

// Starts from a black picture and default settings, but keeps fonts already loaded and the log.
// UpdateInlineWays comes last because it reads the mode and the settings.
void GraphicsDevice::InitWithoutDisplay() {
  graphicsMode_ = true;
  settings_ = DeviceSettings{};
  pixels_.fill(0);
  UpdateInlineWays();
}

// Only the mode changes: pixels and settings remain until the next initialisation or Reset.
void GraphicsDevice::CloseGraph() {
  Log("CloseGraph");
  RequireGraphics();
  graphicsMode_ = false;
  UpdateInlineWays();
}

// Fills with colour 0, whatever SetBkColor has set, and moves the current position to the top
// left. Colours, styles and fonts are kept.
void GraphicsDevice::ClearDevice() {
  Log("ClearDevice");
  RequireGraphics();
  pixels_.fill(0);
  settings_.currentX = 0;
  settings_.currentY = 0;
}

// Stores the setting without touching a pixel; a colour out of range is ignored.
void GraphicsDevice::SetBkColor(int colour) {
  Log("SetBkColor", colour);
  RequireGraphics();
  if (InRange(colour, LastColour)) settings_.backColour = colour;
}

void GraphicsDevice::AnySetColor(int colour) {
  Log("SetColor", colour);
  RequireGraphics();
  // Unlike the background colour, an out-of-range value is not refused but cut to the bits of
  // LastColour.
  settings_.colour = colour & LastColour;
}

void GraphicsDevice::SetFillStyle(int pattern, int colour) {
  Log("SetFillStyle", pattern, colour);
  RequireGraphics();
  // A bad pattern drops the whole call, so the old fill colour stays as well.
  if (!InRange(pattern, LastFillPattern)) return;
  settings_.fillPattern = pattern;
  settings_.fillColour = colour & LastColour;
}

// The caller's pattern counts only with style 4: style 1 gives 0xCCCC whatever is passed. A bad
// style or thickness changes nothing.
void GraphicsDevice::SetLineStyle(int style, unsigned pattern, int thickness) {
  Log("SetLineStyle", style, pattern, thickness);
  RequireGraphics();
  if (!InRange(style, UserLineStyle) || !InRange(thickness, ThickWidth)) return;
  settings_.lineStyle = style;
  settings_.linePattern =
      style == UserLineStyle ? (pattern & 0xFFFF) : LinePatterns[static_cast<std::size_t>(style)];
  settings_.thickness = thickness;
  UpdateInlineWays();
}

// Cancels any scale set by SetUserCharSize, so that call has to come after this one. Asking for a
// stroked font may read its file here, on first use. If the font cannot be had, the bitmap font is
// taken at size 1 and the requested size is dropped.
void GraphicsDevice::SetTextStyle(int font, int direction, int size) {
  Log("SetTextStyle", font, direction, size);
  RequireGraphics();
  settings_.direction = direction;
  settings_.userCharSize = false;
  settings_.userMx = settings_.userDx = settings_.userMy = settings_.userDy = 1;
  if (font == BitmapFont || Font(font) != nullptr) {
    settings_.font = font;
    // Sizes are limited, not refused: 0 becomes 1.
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
  // From here the scale is mx / dx across and my / dy down, so 3 and 2 mean one and a half times.
  // It lasts until the next SetTextStyle or a reset of the settings.
  settings_.userCharSize = true;
  settings_.userMx = mx;
  settings_.userDx = dx;
  settings_.userMy = my;
  settings_.userDy = dy;
}

// Points off the screen read as colour 0; the others are stored row by row from the top.
uint8_t GraphicsDevice::PixelAt(int x, int y) const {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return 0;
  return pixels_[static_cast<std::size_t>(y * ScreenWidth + x)];
}

void GraphicsDevice::PutPixel(int x, int y, int colour) { Plot(x, y, colour); }

void GraphicsDevice::SetFontFolder(const std::string& folder) { fontFolder_ = folder; }

// Starts with an empty log, and the update switches the inline ways off for as long as logging is
// on.
void GraphicsDevice::StartLog() {
  logging_ = true;
  log_.clear();
  UpdateInlineWays();
}

// Hands the entries over and leaves the log empty; logging itself goes on.
std::vector<std::string> GraphicsDevice::TakeLog() { return std::exchange(log_, {}); }

void GraphicsDevice::Reset() {
  pixels_.fill(0);
  settings_ = DeviceSettings{};
  graphicsMode_ = false;
  dataDirectory_.clear();
  fontFolder_.clear();
  // With the tried marks cleared too, the next use of a font searches for its file again.
  fonts_ = {};
  fontTried_ = {};
  recentTexts_.clear();
  nextRecentText_ = 0;
  logging_ = false;
  log_.clear();
  UpdateInlineWays();
}

// Has to run after every change of the graphics mode, logging, line pattern or thickness, or the
// two flags go stale. Inline lines also need a solid pattern and a width other than ThickWidth; a
// user pattern of 0xFFFF counts as solid.
void GraphicsDevice::UpdateInlineWays() {
  inlineColour_ = graphicsMode_ && !logging_;
  inlineLines_ = inlineColour_ && settings_.thickness != ThickWidth && settings_.linePattern == 0xFFFF;
}

// Gives nullptr for a number without a font file and for a font that failed to load. The pointer
// leads into fonts_, so it must not be kept across a Reset.
const StrokedFont* GraphicsDevice::Font(int number) {
  const char* fileName = FontFileName(number);
  if (fileName == nullptr) return nullptr;
  const auto index = static_cast<std::size_t>(number);
  if (!fontTried_[index]) {
    // Marked before loading and whatever the outcome, so a missing font costs one search and one
    // message, not one for every text.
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
    // An empty folder is skipped, since joining it would give a path in the root directory.
    if (!folder.empty()) paths.push_back(folder + "/" + fileName);
  }
  paths.push_back(fileName);
  for (const std::string& path : paths) {
    std::error_code error;
    // The link itself is examined, not its target: a dangling link counts as found and is reported
    // as unreadable. The error argument keeps an inaccessible folder from throwing; the search
    // just moves on.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    std::string whyNot;
    auto font = LoadStrokedFont(path, &whyNot);
    if (!font) std::cerr << "zwirbel: font " << EscapeControls(path) << ": " << whyNot << "; texts in the bitmap font\n";
    // Returns even when loading failed, so a damaged file in an earlier place is not passed over
    // for a good one in a later place.
    return font;
  }
  std::cerr << "zwirbel: font " << fileName << " not found (looked for";
  for (const std::string& path : paths) std::cerr << ' ' << EscapeControls(path);
  std::cerr << "); texts in the bitmap font\n";
  return std::nullopt;
}
