#include "hosts/icon.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/graphics_device.h"

namespace {

// The icon is laid out on a grid of 16 x 16 units; Unit(u) is where unit u starts.
struct IconGrid {
  int size;
  int Unit(int u) const { return u * size / 16; }
};

struct UnitRect {
  int x1, y1, x2, y2;  // units, the far edges excluded
};

// The snake from its tail along the bottom, up the right side, along the top and down
// towards the middle, two units thick; the head last.
constexpr UnitRect SnakeBody[] = {{3, 11, 13, 13}, {11, 4, 13, 13}, {5, 4, 13, 6}, {5, 4, 7, 8}};
constexpr UnitRect SnakeHead = {5, 8, 7, 10};

constexpr int SolidFill = 1, InterleaveFill = 9;

void Fill(GraphicsDevice& device, const IconGrid& grid, const UnitRect& rect) {
  device.Bar(grid.Unit(rect.x1), grid.Unit(rect.y1), grid.Unit(rect.x2) - 1,
             grid.Unit(rect.y2) - 1);
}

}  // namespace

Frame DrawIcon(int size) {
  // The screen is 480 pixels high: a larger icon is the one of half its size, each pixel doubled.
  if (size > ScreenHeight) {
    const Frame half = DrawIcon(size / 2);
    Frame icon{size, size, std::vector<uint8_t>(3 * static_cast<std::size_t>(size) * size)};
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        std::memcpy(icon.rgb.data() + 3 * (static_cast<std::size_t>(y) * size + x),
                    half.rgb.data() + 3 * (static_cast<std::size_t>(y / 2) * half.width + x / 2), 3);
      }
    }
    return icon;
  }
  const IconGrid grid{size};
  auto device = std::make_unique<GraphicsDevice>();
  device->InitWithoutDisplay();
  // A blue window, raised, around the black arena, sunken, as on the play screen.
  device->SetFillStyle(SolidFill, Blue);
  device->Bar(0, 0, size - 1, size - 1);
  const int arenaFirst = grid.Unit(1), arenaLast = grid.Unit(15) - 1;
  device->SetFillStyle(SolidFill, 0);
  device->Bar(arenaFirst, arenaFirst, arenaLast, arenaLast);
  // Their edges once the window's blue stays visible beside them.
  if (grid.Unit(1) >= 3) {
    device->SetColor(DarkGrey);
    device->Rectangle(0, 0, size - 1, size - 1);
    device->SetColor(White);
    device->Rectangle(arenaFirst, arenaFirst, arenaLast, arenaLast);
  }
  // The snake's body in the interleave pattern of the game, once it is wide enough to show.
  const bool patterned = grid.Unit(2) >= 6;
  device->SetFillStyle(patterned ? InterleaveFill : SolidFill, Cyan);
  for (const UnitRect& part : SnakeBody) Fill(*device, grid, part);
  device->SetFillStyle(SolidFill, LightCyan);
  Fill(*device, grid, SnakeHead);

  // The icon's corner of the screen, in the palette's colours.
  std::vector<uint8_t> indices;
  indices.reserve(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    const uint8_t* row = device->Pixels().data() + static_cast<std::size_t>(y) * ScreenWidth;
    indices.insert(indices.end(), row, row + size);
  }
  return RgbOf(indices.data(), size, size, VgaPalette);
}

Frame DrawMaskableIcon(int size) {
  // The icon's square at 9/16 of the size: its corners at 0.398 of the size from the
  // middle, inside the circle of radius 0.4 that every mask keeps. Even, so that it
  // lies in the middle.
  const int inner = size * 9 / 16 / 2 * 2;
  const Frame icon = DrawIcon(inner);
  const uint32_t blue = VgaPalette[Blue];
  Frame maskable{size, size, std::vector<uint8_t>(3 * static_cast<std::size_t>(size) * size)};
  for (std::size_t i = 0; i < maskable.rgb.size(); i += 3) {
    maskable.rgb[i] = static_cast<uint8_t>(blue >> 16);
    maskable.rgb[i + 1] = static_cast<uint8_t>(blue >> 8);
    maskable.rgb[i + 2] = static_cast<uint8_t>(blue);
  }
  const int offset = (size - inner) / 2;
  for (int y = 0; y < inner; ++y) {
    std::memcpy(maskable.rgb.data() + 3 * (static_cast<std::size_t>(y + offset) * size + offset),
                icon.rgb.data() + 3 * static_cast<std::size_t>(y) * inner, 3 * static_cast<std::size_t>(inner));
  }
  return maskable;
}
