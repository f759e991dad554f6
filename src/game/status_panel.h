// The play screen and the screen between lives.
#pragma once

#include <cstdint>

// The fields of the play screen's status strip, in the order they are drawn: each a
// captioned window from windowX1 to windowX2 (rows 405 to 470) around a panel from
// panelX1 to panelX2 (rows 430 to 465); the captions in code page 437.
struct StatusField {
  const char* caption;
  int16_t windowX1, windowX2, panelX1, panelX2;
};
constexpr StatusField StatusFields[] = {
    {"Level", 10, 70, 15, 65},
    {"ben\x94tigte P.", 80, 210, 85, 205},
    {"Punkte", 220, 300, 225, 295},
    {"Leben", 490, 550, 495, 545},
    {"Punkte insgesamt", 310, 480, 315, 475},
    {"Schw.", 560, 630, 565, 625},
};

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

// The life-lost screen's lines that name neither the player nor the lives left (code
// page 437): the last line while lives are left, the second and last after the last.
extern const char* const RestartLine;
extern const char* const TooOftenLine;
extern const char* const BackToMenuLine;

// `value` in the counter's place, drawn over what it showed.
void DrawCounter(const Counter& counter, int32_t value);
void DrawStatusPanel();
void ShowLifeLost();
