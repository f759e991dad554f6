// The graphics device: a 640 x 480 screen of 16-colour palette indices with the
// BGI operation set the program draws with. One instance, `Graphics`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/stroked_font.h"

// The 16 colours of the VGA palette, as 0xRRGGBB.
constexpr std::array<uint32_t, 16> VgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// Fonts the device knows: 0 the 8 x 8 bitmap font, 1 triplex, 4 gothic.
constexpr int BitmapFont = 0;
constexpr int TriplexFont = 1;
constexpr int GothicFont = 4;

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
  void SetColor(int colour);
  void SetFillStyle(int pattern, int colour);
  void Bar(int x1, int y1, int x2, int y2);
  void Line(int x1, int y1, int x2, int y2);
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
};

extern GraphicsDevice Graphics;
