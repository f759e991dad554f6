#include "menus/menu_column.h"

#include "widgets/bevel.h"

namespace {
constexpr int16_t RaisedLook = 0;
constexpr int16_t PressedLook = 2;
}  // namespace

void DrawMenuColumn(std::span<const std::string> labels, int16_t selected) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto k = static_cast<int16_t>(i + 1);
    // No colour is set: each label takes the colour the previous widget left.
    DrawButton(MenuColumnLeft, MenuButtonTop(k), MenuColumnRight, MenuButtonBottom(k), labels[i],
               k == selected ? PressedLook : RaisedLook);
  }
}

bool MenuButtonHit(const InputState& reading, int16_t k) {
  // Unsigned and strict: the outline and the gaps between buttons never hit.
  return reading.buttons == LeftButtonAlone && reading.x > uint16_t{MenuColumnLeft} &&
         reading.y > static_cast<uint16_t>(MenuButtonTop(k)) &&
         reading.x < uint16_t{MenuColumnRight} &&
         reading.y < static_cast<uint16_t>(MenuButtonBottom(k));
}
