// The play screen and the screen between lives.
#pragma once

#include <cstdint>

// The counters of the play screen's status strip: the x of each one's rightmost digit
// and its number of digits.
struct Counter {
  int32_t x;
  int32_t digitCount;
};
constexpr Counter LevelCounter{50, 3};
constexpr Counter NeededPointsCounter{161, 4};
constexpr Counter PointsCounter{278, 4};
constexpr Counter TotalPointsCounter{435, 7};
constexpr Counter LivesCounter{515, 1};
constexpr Counter DifficultyCounter{590, 1};

// `value` in the counter's place, drawn over what it showed.
void DrawCounter(const Counter& counter, int32_t value);
void DrawStatusPanel();
void ShowLifeLost();
