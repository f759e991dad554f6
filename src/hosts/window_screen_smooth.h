// --fit drawn by the CPU: the screen enlarged by whole factors with hard edges,
// then scaled linearly to the picture's size, sampled as OpenGL samples a
// texture (GL_LINEAR: texel centres, edges clamped), into 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "hosts/screen_mapping.h"

// An output pixel along one axis: the two screen pixels it lies between and the
// second one's weight, in 256ths (0 where it shows one screen pixel alone).
struct SmoothTap {
  int first = 0, second = 0;
  uint32_t weight = 0;
  bool operator==(const SmoothTap&) const = default;
};

// The taps of `output` pixels showing `screen` pixels enlarged by `factor`.
std::vector<SmoothTap> SmoothTaps(int output, int screen, int factor);

// The fitted picture of one screen size at one picture size. The taps are worked
// out once per size; a frame then costs a walk through them for the rows that
// changed: each changed screen row blended along the picture's width, kept, and
// the output rows that show it blended from the kept rows.
class SmoothPicture {
 public:
  // False when the sizes are those already set (the kept rows still hold).
  bool SetSizes(Extent screen, Extent picture);
  // Blends the screen rows marked in `changed` along the width: `indices` is the
  // screen, `colours` the 16 colours as 32-bit pixels of the output.
  void BlendRows(const uint8_t* indices, const std::array<uint32_t, 16>& colours,
                 const std::vector<uint8_t>& changed);
  // The output rows that show a screen row marked in `changed`, as runs [first, end).
  std::vector<std::pair<int, int>> RowsShowing(const std::vector<uint8_t>& changed) const;
  // Output row `row` (of the picture's width) from the blended screen rows.
  void DrawRow(int row, uint32_t* out) const;

 private:
  Extent screen_, picture_;
  std::vector<SmoothTap> columns_, rows_;
  std::vector<uint32_t> blended_;  // each screen row at the picture's width
};
