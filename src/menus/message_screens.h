// The name entry and the message screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A message screen's texts (code page 437): the caption of its window, which fills the
// screen, and its lines, each centred on x = 320 with its top at y.
struct MessageLine {
  int16_t y;
  std::string text;
};
struct Message {
  std::string caption;
  std::vector<MessageLine> lines;
};
extern const Message InfoMessage;
extern const Message InstructionsMessage;
extern const Message NotYetMessage;
extern const Message DifficultyHelpMessage;

void EnterPlayerName();
void ShowInfo();
void ShowInstructions();
void ShowNotYet();
void ShowDifficultyHelp();
