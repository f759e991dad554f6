#include "hosts/screen_mapping.h"

#include <algorithm>
#include <cmath>

namespace {

// The picture's size in the output: whole factors keep the pixels square.
Extent PictureSize(Extent output, Extent screen, Scaling scaling, int largestFactor) {
  if (scaling == Scaling::Fit) {
    // The largest 4:3 rectangle inside the output, rounded to the nearest pixel.
    if (int64_t{output.width} * 3 <= int64_t{output.height} * 4) {
      return {output.width, static_cast<int>((int64_t{output.width} * 3 + 2) / 4)};
    }
    return {static_cast<int>((int64_t{output.height} * 4 + 1) / 3), output.height};
  }
  int factor = std::min(output.width / screen.width, output.height / screen.height);
  if (largestFactor > 0) factor = std::min(factor, largestFactor);
  if (factor >= 1) return {screen.width * factor, screen.height * factor};
  // Smaller than the screen: shrunk to fit, keeping the aspect.
  const double shrink = std::min(static_cast<double>(output.width) / screen.width,
                                 static_cast<double>(output.height) / screen.height);
  return {static_cast<int>(screen.width * shrink), static_cast<int>(screen.height * shrink)};
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

Area PictureArea(Extent output, Extent screen, Scaling scaling, int largestFactor) {
  if (output.Empty() || screen.Empty()) return {};
  const Extent size = PictureSize(output, screen, scaling, largestFactor);
  if (size.Empty()) return {};
  return {(output.width - size.width) / 2, (output.height - size.height) / 2, size.width,
          size.height};
}

Extent OpeningSize(Extent room, Extent screen, int scale) {
  if (scale > 0) return {screen.width * scale, screen.height * scale};
  if (room.width <= screen.width || room.height <= screen.height) return screen;
  const Area whole = PictureArea(room, screen, Scaling::WholeFactor);
  if (whole.width > screen.width) return {whole.width, whole.height};
  const Area filled = PictureArea(room, screen, Scaling::Fit);
  return {filled.width, filled.height};
}

Extent WholeFactorsBefore(Area area, Extent screen) {
  if (area.Empty() || screen.Empty()) return {1, 1};
  return {std::max(1, CeilDiv(area.width, screen.width)),
          std::max(1, CeilDiv(area.height, screen.height))};
}

ScreenMapping::ScreenMapping(Extent window, Extent output, Extent screen, Scaling scaling,
                             int largestFactor)
    : window_(window), output_(output), screen_(screen),
      picture_(PictureArea(output, screen, scaling, largestFactor)) {}

bool ScreenMapping::Maps() const { return !window_.Empty() && !output_.Empty() && !picture_.Empty(); }

// Along one axis, window coordinates u map to screen coordinates
// (u * output / window - pictureAt) * screen / picture: window pixel w covers
// [w, w + 1) and is taken at its middle.
std::optional<Point> ScreenMapping::ToScreen(int windowX, int windowY) const {
  if (!Maps()) return std::nullopt;
  auto axis = [](int window, int windowSize, int outputSize, int pictureAt, int pictureSize,
                 int screenSize) {
    const double output = (window + 0.5) * outputSize / windowSize;
    const double screen = std::floor((output - pictureAt) * screenSize / pictureSize);
    return static_cast<int>(std::clamp(screen, 0.0, screenSize - 1.0));
  };
  return Point{axis(windowX, window_.width, output_.width, picture_.x, picture_.width, screen_.width),
               axis(windowY, window_.height, output_.height, picture_.y, picture_.height,
                    screen_.height)};
}

std::optional<Point> ScreenMapping::ToWindow(int screenX, int screenY) const {
  if (!Maps()) return std::nullopt;
  // The window pixel whose middle lies nearest the screen pixel's middle (the
  // lower one on a tie), so that it maps back to the same screen pixel whenever
  // a screen pixel is at least a window pixel wide.
  auto axis = [](int screen, int screenSize, int pictureAt, int pictureSize, int outputSize,
                 int windowSize) {
    const double middle = std::clamp(screen, 0, screenSize - 1) + 0.5;
    const double window = (pictureAt + middle * pictureSize / screenSize) * windowSize / outputSize;
    return static_cast<int>(std::clamp(std::ceil(window) - 1, 0.0, windowSize - 1.0));
  };
  return Point{axis(screenX, screen_.width, picture_.x, picture_.width, output_.width, window_.width),
               axis(screenY, screen_.height, picture_.y, picture_.height, output_.height,
                    window_.height)};
}
