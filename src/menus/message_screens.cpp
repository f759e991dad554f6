/*
 * Shows full-screen texts that wait for Enter, and asks for the player's name. The four Show
 * functions each pass one constant message to ShowMessage, which clears the picture, draws the
 * captioned window, writes the lines and blocks in the console's line editor. None of them
 * restores what was on the screen before, so the caller has to redraw its own picture afterwards.
 */
#include "menus/message_screens.h"

#include <string>

#include "game/status_panel.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "state/game_state.h"
#include "widgets/bevel.h"

namespace {

// The literal is split because a hex escape takes every hex digit that follows: unsplit, the C of
// CKEN would join \x9A.
const std::string LeaveLine = "ZUM VERLASSEN BITTE ENTER DR\x9A" "CKEN";
const std::string NotThereYet = "DAS GIBT`S WOHL NOCH NICHT!";

// The lines come out in the text style and colour the captioned window leaves:
// triplex size 1, centred on x = 320 with the top at y, dark grey.
void ShowMessage(const Message& message) {
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
  DrawWindow(0, 0, 640, 480, 10, 1, 3, message.caption, true);
  for (const MessageLine& line : message.lines) Graphics.OutTextXY(320, line.y, line.text);
  Console.ReadLine(nullptr, 0);
}

}  // namespace

// Five blanks after each title, as the game has them.
const Message InfoMessage = {"Info zu Zwirbel:",
                             {{50, "Leitung:     QX Computerprogramme"},
                              {100, "Programmierung:     Das Zwirbel-Team und QX Computerprogramme"},
                              {150, "Grafik:"},
                              {200, "Sound:"},
                              {450, LeaveLine}}};
const Message InstructionsMessage = {"Anleitung von Zwirbel:",
                                     {{100, "T J A"}, {150, "DIE GIBT`S WOHL NOCH NICHT!"}, {450, LeaveLine}}};
const Message NotYetMessage = {"Starten einer Mission, Laden, Speichern, Bestenliste:",
                               {{100, "T J A"}, {150, NotThereYet}, {450, LeaveLine}}};
const Message DifficultyHelpMessage = {"Hilfe zur Einstellung der Schwierigkeitsstufe",
                                       {{100, "T J A"}, {150, NotThereYet}, {450, LeaveLine}}};

// Enter on an empty line stores an empty name over the old one.
void EnterPlayerName() {
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
  DrawWindow(10, 200, 630, 280, 2, 1, 3, "Bitte geben sie Ihren Namen ein:", true);
  // Text cells are 8 x 16 pixels, so column 30, row 16 starts at x = 232, y = 240, inside the
  // window just drawn.
  Console.SetTextCursor(30, 16);
  Console.ReadLine(&Game.PlayerName, 255);
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
}

void ShowInfo() { ShowMessage(InfoMessage); }

void ShowInstructions() { ShowMessage(InstructionsMessage); }

void ShowNotYet() { ShowMessage(NotYetMessage); }

void ShowDifficultyHelp() { ShowMessage(DifficultyHelpMessage); }
