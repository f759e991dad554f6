// Where the emulated screen lies in a window, and how points map between the
// two. Pure arithmetic, safe for any size (an empty window or picture maps nothing).
#pragma once

#include <optional>

struct Extent {
  int width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Extent&) const = default;
};

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Area&) const = default;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class Scaling {
  WholeFactor,  // square pixels, the largest whole factor that fits up to a given one (shrunk below 1x)
  Fit,          // fills the output at 4:3, as a monitor shows any mode
};

// Where the screen's picture lies in an output of the given size, centred; by
// whole factors at most `largestFactor` (0: as large as fits).
Area PictureArea(Extent output, Extent screen, Scaling scaling, int largestFactor = 0);

// The window's size as it opens, in the desktop's units, for a window with
// `room` inside the desktop's usable area: each screen pixel as scale x scale
// (scale above 0); for the filled picture (scale 0) the largest whole factor of
// the screen that fits, or where that is 1 and there is more room, the largest
// 4:3 size that fits. Never smaller than the screen.
Extent OpeningSize(Extent room, Extent screen, int scale);

// The whole factors, per axis, to enlarge the screen by before the smooth scale
// to `area`: the smallest that reach it, so the smooth scale only ever shrinks
// and blends at most one output pixel at each edge between screen pixels.
Extent WholeFactorsBefore(Area area, Extent screen);

// The window in its own coordinates (`window`, as pointer events give them)
// and in the renderer's pixels (`output`; larger on a high-density display).
class ScreenMapping {
 public:
  ScreenMapping(Extent window, Extent output, Extent screen, Scaling scaling, int largestFactor = 0);

  const Area& Picture() const { return picture_; }  // in output pixels
  // The screen pixel under a window point (kept on the screen); none when no picture shows.
  std::optional<Point> ToScreen(int windowX, int windowY) const;
  // The window point at the middle of a screen pixel, which maps back to it.
  std::optional<Point> ToWindow(int screenX, int screenY) const;

 private:
  bool Maps() const;
  Extent window_, output_, screen_;
  Area picture_;
};
