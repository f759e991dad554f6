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
  WholeFactor,  // square pixels, the largest whole factor that fits (shrunk below 1x)
  Fit,          // fills the output at 4:3, as a monitor shows any mode
};

// Where the screen's picture lies in an output of the given size, centred.
Area PictureArea(Extent output, Extent screen, Scaling scaling);

// The whole factors, per axis, to enlarge the screen by before the smooth scale
// to `area`: the smallest that reach it, so the smooth scale only ever shrinks
// and blends at most one output pixel at each edge between screen pixels.
Extent WholeFactorsBefore(Area area, Extent screen);

// The window in its own coordinates (`window`, as pointer events give them)
// and in the renderer's pixels (`output`; larger on a high-density display).
class ScreenMapping {
 public:
  ScreenMapping(Extent window, Extent output, Extent screen, Scaling scaling);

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
