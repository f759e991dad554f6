// The graphics device: a 640 x 480 screen of 16-colour palette indices with the
// BGI operation set the program draws with. One instance, `Graphics`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/stroked_font.h"

// The 16 colours of the VGA palette, as 0xRRGGBB.
constexpr std::array<uint32_t, 16> VgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The palette's colours by name (colour 0 shows in the current background colour).
enum PaletteColour : int {
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White
};

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// Fonts the device knows: 0 the 8 x 8 bitmap font, 1 triplex, 4 gothic.
constexpr int BitmapFont = 0;
constexpr int TriplexFont = 1;
constexpr int GothicFont = 4;

// The drawing that Line does inline where it is called (below), and that the
// device's parts share.
namespace graphics_internal {

constexpr int ThickWidth = 3;
constexpr int LastColour = 15;

inline bool OnScreen(int left, int top, int right, int bottom) {
  return left >= 0 && top >= 0 && right < ScreenWidth && bottom < ScreenHeight;
}

// A long row of one colour by the C library's memset: where the compiler knows
// how long a row can be, it writes its own store loop, far slower for rows of
// hundreds of pixels.
[[gnu::noinline]] inline void FillLongRow(uint8_t* row, uint8_t colour, std::size_t width) {
  std::memset(row, colour, width);
}

// A row of `Word`'s size up to twice that: two stores, overlapping where it is shorter.
template <typename Word>
void FillShortRow(uint8_t* row, uint8_t colour, std::size_t width) {
  const auto pixels = static_cast<Word>(colour * static_cast<Word>(0x0101010101010101));
  std::memcpy(row, &pixels, sizeof(Word));
  std::memcpy(row + width - sizeof(Word), &pixels, sizeof(Word));
}

// A row of one colour. Up to 16 pixels (the numerals' segments, the arena's
// cells) go as stores of their own, as a call of memset costs more than they do.
inline void FillRow(uint8_t* row, uint8_t colour, std::size_t width) {
  if (width >= 8 && width <= 16) {
    FillShortRow<uint64_t>(row, colour, width);
  } else if (width >= 4 && width < 8) {
    FillShortRow<uint32_t>(row, colour, width);
  } else if (width >= 2 && width < 4) {
    FillShortRow<uint16_t>(row, colour, width);
  } else if (width == 1) {
    *row = colour;
  } else {
    FillLongRow(row, colour, width);
  }
}

// A row or a column of one colour from (left, top) to (right, bottom), all on
// the screen.
inline void StraightLine(uint8_t* pixels, uint8_t colour, int left, int top, int right, int bottom) {
  uint8_t* pixel = pixels + static_cast<std::size_t>(top * ScreenWidth + left);
  if (top == bottom) {
    FillRow(pixel, colour, static_cast<std::size_t>(right - left + 1));
    return;
  }
  // Four rows a turn: a column's loop costs more than its stores.
  int y = top;
  for (; y + 3 <= bottom; y += 4, pixel += 4 * ScreenWidth) {
    pixel[0] = pixel[ScreenWidth] = pixel[2 * ScreenWidth] = pixel[3 * ScreenWidth] = colour;
  }
  for (; y <= bottom; ++y, pixel += ScreenWidth) *pixel = colour;
}

}  // namespace graphics_internal

struct DeviceSettings {
  int colour = 15;
  int backColour = 0;
  int fillPattern = 1;
  int fillColour = 15;
  int lineStyle = 0;
  unsigned linePattern = 0xFFFF;
  int thickness = 1;
  int font = BitmapFont;
  int direction = 0;
  int charSize = 1;
  bool userCharSize = false;  // SetUserCharSize in force until the next SetTextStyle
  int userMx = 1, userDx = 1, userMy = 1, userDy = 1;
  int justifyH = 0;  // 0 left, 1 centre, 2 right
  int justifyV = 2;  // 0 bottom, 1 centre, 2 top
  int currentX = 0, currentY = 0;
  bool operator==(const DeviceSettings&) const = default;
};

class GraphicsDevice {
 public:
  // The operations the program calls.
  void InitGraph(int driver, int mode, const std::string& driverDirectory);
  // Graphics mode on a device that shows on no display (for pictures of the program's
  // own, such as its icon).
  void InitWithoutDisplay();
  void CloseGraph();
  void ClearDevice();
  void SetBkColor(int colour);
  void SetColor(int colour);  // inline, below
  void SetFillStyle(int pattern, int colour);
  void Bar(int x1, int y1, int x2, int y2);
  void Line(int x1, int y1, int x2, int y2);  // inline, below
  void Rectangle(int x1, int y1, int x2, int y2);
  void SetLineStyle(int style, unsigned pattern, int thickness);
  void SetTextStyle(int font, int direction, int size);
  void SetTextJustify(int horizontal, int vertical);
  void SetUserCharSize(int mx, int dx, int my, int dy);
  void OutTextXY(int x, int y, const std::string& text);

  // What the rest of the emulated PC sees.
  bool InGraphicsMode() const { return graphicsMode_; }
  const DeviceSettings& Settings() const { return settings_; }
  uint8_t PixelAt(int x, int y) const;  // 0 outside the screen
  const std::array<uint8_t, ScreenWidth * ScreenHeight>& Pixels() const { return pixels_; }
  // Width in pixels of a text in the current font and size (what OutTextXY justifies by).
  int TextWidth(const std::string& text);
  // Plain pixel access for the console's echo over the picture; clipped.
  void PutPixel(int x, int y, int colour);
  // Where the port keeps its own fonts: searched after the driver directory,
  // before the current directory.
  void SetFontFolder(const std::string& folder);

  // A log of every operation the program calls, as "Name(a, b, ...)"; for tests.
  void StartLog();
  std::vector<std::string> TakeLog();

  // Back to the state at program start (for tests that run several programs).
  void Reset();

 private:
  // These five are defined in graphics_device_internal.h, inline for the parts
  // of the device that draw.
  inline void RequireGraphics();
  // Records the call when a test asked for the log; costs nothing otherwise.
  template <typename... Arguments>
  void Log(const char* name, const Arguments&... arguments);
  inline void Plot(int x, int y, int colour);
  inline void DrawLine(int x1, int y1, int x2, int y2);  // in the current thickness and style
  inline void ThinLine(int x1, int y1, int x2, int y2);
  // Line and SetColor as called but for their fast paths: the log, the check,
  // every kind of line.
  void AnyLine(int x1, int y1, int x2, int y2);
  void AnySetColor(int colour);
  const StrokedFont* Font(int number);
  std::optional<StrokedFont> LoadFont(const std::string& fileName) const;
  // A text's lines in the current font, scale, justification and thickness, in
  // pixels from where it is drawn, the box of the pixels they cover, and those
  // pixels as runs along rows (for a box no larger than the screen).
  struct TextStrokes {
    struct Segment {
      int x1, y1, x2, y2;
    };
    struct Run {
      int x, y, length;
    };
    const StrokedFont* font = nullptr;
    std::array<int, 6> layout{};  // the scale across and down, the justification
    bool thick = false;           // drawn with the thick line
    std::string text;
    std::vector<Segment> lines;
    int left = 0, top = 0, right = -1, bottom = -1;
    int draws = 0;          // counted up to 2
    std::vector<Run> runs;  // found once the text is drawn a second time
  };
  TextStrokes& StrokesOf(const std::string& text, const StrokedFont& font);
  static void FindRuns(TextStrokes& strokes);
  void OutStrokedText(int x, int y, const std::string& text, const StrokedFont& font);
  void OutBitmapText(int x, int y, const std::string& text);

  std::array<uint8_t, ScreenWidth * ScreenHeight> pixels_{};
  DeviceSettings settings_;
  bool graphicsMode_ = false;  // off before InitGraph, after a failed one and after CloseGraph
  std::string dataDirectory_;
  std::string fontFolder_;
  std::array<std::optional<StrokedFont>, 5> fonts_{};
  std::array<bool, 5> fontTried_{};
  // The texts drawn lately: screens draw the same texts again and again, and
  // laying their strokes out is most of the cost of drawing them.
  std::vector<TextStrokes> recentTexts_;
  std::size_t nextRecentText_ = 0;
  bool logging_ = false;
  std::vector<std::string> log_;
  // Whether SetColor and Line may take their inline ways (below): kept by every
  // call that changes what they depend on, so that each of the numerals' many
  // calls tests one flag. SetColor's needs the graphics mode and no log, Line's
  // a thin, solid line too.
  void UpdateInlineWays();
  bool inlineColour_ = false;
  bool inlineLines_ = false;
};

// Inline, as the numerals set a colour before each segment.
inline void GraphicsDevice::SetColor(int colour) {
  if (inlineColour_) [[likely]] {
    settings_.colour = colour & graphics_internal::LastColour;
    return;
  }
  AnySetColor(colour);
}

// Thin and solid rows and columns wholly on the screen (the numerals' short
// segments, many a step) are drawn here, in the caller, with no call at all:
// where the log and the check have nothing to do, the same pixels as AnyLine.
inline void GraphicsDevice::Line(int x1, int y1, int x2, int y2) {
  const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
  const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
  if (inlineLines_ && (x1 == x2 || y1 == y2) &&
      graphics_internal::OnScreen(left, top, right, bottom)) [[likely]] {
    graphics_internal::StraightLine(pixels_.data(), static_cast<uint8_t>(settings_.colour), left, top, right,
                                    bottom);
    return;
  }
  AnyLine(x1, y1, x2, y2);
}
