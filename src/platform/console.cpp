/*
 * Joins keyboard, text screen and standard output into one DOS-like console. Keys come from PC,
 * pass through ReadKey and are edited into a line by ReadLine, whose echo goes either into the
 * graphics picture or onto the text screen plus transcript, depending on the graphics mode at that
 * moment. Both echoes share one cursor, column_ and row_, which stays within 80 x 25 and is used
 * unchecked as an index. The program ends by throwing ProgramExit, be it on request, on Ctrl+Break
 * or after a failed write.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/bitmap_fonts.h"
#include "platform/cp437.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// DOS error codes of the run-time error report.
constexpr int DiskWriteError = 101;

// Where in the program a failing call was made, as the report names it.
enum Place : uint16_t { PlaceWriteText = 0x0A21, PlaceWriteLineEnd = 0x0A4C, PlaceEcho = 0x0B07 };

constexpr uint8_t Enter = 13, Backspace = 8, Escape = 27, CtrlA = 1, CtrlD = 4, CtrlF = 6,
                  CtrlS = 19;
constexpr uint8_t EchoColour = 7;

// A write may take only part of the bytes, so the loop goes on from what was taken. An interrupted
// call is repeated; any other failure, or a write of nothing, gives false.
bool WriteAll(const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      PC.EndIfStopped();  // a reader that takes nothing keeps no stopped run alive
      continue;
    }
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void ConsoleService::Reset() {
  screen_.fill(TextCell{});
  column_ = row_ = 1;
  scanCodePending_ = false;
  pendingScanCode_ = 0;
  previousLine_.clear();
  capture_ = nullptr;
}

void ConsoleService::Delay(unsigned ms) { PC.Delay(ms); }

// The second half of an extended key counts as available although PC has already handed the key
// over.
bool ConsoleService::KeyAvailable() { return scanCodePending_ || PC.KeyWaiting(); }

// An extended key takes two calls: a key word of 0x4800 returns 0 first and 0x48 on the next call.
// The pending half is served before PC is asked again, so the two halves cannot be separated by
// another key. The break check is repeated after the wait because Ctrl+Break may arrive during it.
uint8_t ConsoleService::ReadKey(KeyboardWait waiting) {
  CheckCtrlBreak();
  if (scanCodePending_) {
    scanCodePending_ = false;
    return pendingScanCode_;
  }
  uint16_t key = PC.ReadKey(waiting);
  CheckCtrlBreak();
  uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0) {
    pendingScanCode_ = static_cast<uint8_t>(key >> 8);
    scanCodePending_ = true;
  }
  return character;
}

// Backspace or Ctrl+S removes one character, Escape or Ctrl+A the whole line; Ctrl+D brings back
// one character of the previous line and Ctrl+F the rest of it. Other control codes are ignored,
// and so is text beyond LineInputLimit.
void ConsoleService::ReadLine(std::string* destination, std::size_t maxLength) {
  CheckCtrlBreak();
  std::string line;
  auto recall = [&] {
    // The length of the new line is the position in the old one: after ANNA, typing O and then
    // Ctrl+D gives ON. The callers check that the old line is longer, otherwise the index would
    // run past its end.
    line += previousLine_[line.size()];
    Echo(static_cast<uint8_t>(line.back()));
  };
  // A line thrown away only waits for Enter; one kept waits for text.
  const KeyboardWait waiting = destination ? KeyboardWait::Text : KeyboardWait::Key;
  for (;;) {
    uint8_t key = ReadKey(waiting);
    if (key == 0) {
      ReadKey();  // an extended key's scan code: no part of a line
      continue;
    }
    if (key == Enter) break;
    switch (key) {
      case Backspace:
      case CtrlS:
        if (!line.empty()) {
          line.pop_back();
          EchoErase();
        }
        break;
      case Escape:
      case CtrlA:
        while (!line.empty()) {
          line.pop_back();
          EchoErase();
        }
        break;
      case CtrlD:
        if (line.size() < previousLine_.size() && line.size() < LineInputLimit) recall();
        break;
      case CtrlF:
        while (line.size() < previousLine_.size() && line.size() < LineInputLimit) recall();
        break;
      default:
        if (key >= 32 && line.size() < LineInputLimit) {
          line += static_cast<char>(key);
          Echo(key);
        }
    }
  }
  EchoLineEnd();
  // Remembered in full, before the cut to maxLength, and also when the line is thrown away: a
  // plain wait for Enter replaces what Ctrl+D and Ctrl+F recall.
  previousLine_ = line;
  if (destination) *destination = line.substr(0, maxLength);
}

// The text screen keeps the code page 437 bytes, the transcript gets UTF-8. Control codes are not
// obeyed here: byte 10 becomes a graphic character in both, so a new line needs WriteLineEnd.
void ConsoleService::WriteText(const std::string& text) {
  CheckCtrlBreak();
  for (char c : text) PutOnTextScreen(static_cast<uint8_t>(c));
  if (!Transcript(Cp437ToUtf8(text))) RuntimeError(DiskWriteError, PlaceWriteText);
}

void ConsoleService::WriteNumber(long number) { WriteText(std::to_string(number)); }

void ConsoleService::WriteLineEnd() {
  CheckCtrlBreak();
  column_ = 1;
  NextRow();
  if (!Transcript("\n")) RuntimeError(DiskWriteError, PlaceWriteLineEnd);
}

void ConsoleService::SetTextCursor(int column, int row) {
  // A position off the screen leaves the cursor where it was; the cell index computed from it must
  // stay inside screen_.
  if (column < 1 || column > TextColumns || row < 1 || row > TextRows) return;
  column_ = column;
  row_ = row;
}

void ConsoleService::ClearTextScreen() {
  screen_.fill(TextCell{});
  column_ = row_ = 1;
}

// All fields come from a single clock reading, so they belong to the same moment.
ClockTime ConsoleService::GetClockTime() {
  LocalDateTime now = PC.Clock();
  return ClockTime{static_cast<uint16_t>(now.hour), static_cast<uint16_t>(now.minute),
                   static_cast<uint16_t>(now.second), static_cast<uint16_t>(now.hundredths)};
}

ClockDate ConsoleService::GetClockDate() {
  LocalDateTime now = PC.Clock();
  return ClockDate{static_cast<uint16_t>(now.year), static_cast<uint16_t>(now.month),
                   static_cast<uint16_t>(now.day), static_cast<uint16_t>(now.dayOfWeek)};
}

void ConsoleService::ExitProgram(int code) { throw ProgramExit{code}; }

// Waiting keys are dropped before the exit with code 255. The result of the transcript is ignored,
// as the program is ending anyway.
void ConsoleService::CheckCtrlBreak() {
  if (!PC.TakeCtrlBreak()) return;
  PC.Keys().Clear();
  Transcript("^C\n");
  throw ProgramExit{255};
}

// In graphics mode neither the text screen nor the transcript sees the character. After column 80
// of the last row the cursor returns to column 1 of that same row, since the picture does not
// scroll.
void ConsoleService::Echo(uint8_t character) {
  if (Graphics.InGraphicsMode()) {
    DrawCellOverGraphics(column_, row_, character);
    if (++column_ > TextColumns) {
      column_ = 1;
      if (row_ < TextRows) ++row_;
    }
    return;
  }
  PutOnTextScreen(character);
  if (!Transcript(Cp437CharToUtf8(character))) RuntimeError(DiskWriteError, PlaceEcho);
}

void ConsoleService::EchoErase() {
  if (column_ > 1) --column_;
  if (Graphics.InGraphicsMode()) {
    DrawCellOverGraphics(column_, row_, ' ');
    return;
  }
  screen_[(row_ - 1) * TextColumns + column_ - 1].character = ' ';
  // Steps back, overwrites the character with a blank and steps back again, because \b alone only
  // moves a terminal's cursor.
  if (!Transcript("\b \b")) RuntimeError(DiskWriteError, PlaceEcho);
}

void ConsoleService::EchoLineEnd() {
  column_ = 1;
  if (Graphics.InGraphicsMode()) {
    // Over the picture the cursor stays on the last row instead of scrolling it.
    if (row_ < TextRows) ++row_;
    return;
  }
  NextRow();
  if (!Transcript("\n")) RuntimeError(DiskWriteError, PlaceEcho);
}

// Row 25, column 80 is cell 24 * 80 + 79 = 1999, the last one; writing it scrolls at once.
void ConsoleService::PutOnTextScreen(uint8_t character) {
  screen_[(row_ - 1) * TextColumns + column_ - 1].character = character;
  if (++column_ > TextColumns) {
    column_ = 1;
    NextRow();
  }
}

void ConsoleService::NextRow() {
  if (row_ < TextRows) {
    ++row_;
    return;
  }
  // Ascending order matters: each cell is read from the row below before that row is overwritten.
  // The cursor stays on row 25.
  for (int i = 0; i < TextColumns * (TextRows - 1); ++i) screen_[i] = screen_[i + TextColumns];
  for (int i = TextColumns * (TextRows - 1); i < TextColumns * TextRows; ++i) screen_[i] = TextCell{};
}

void ConsoleService::DrawCellOverGraphics(int column, int row, uint8_t character) {
  const auto& glyph = Font8x16[character];
  int left = TextCellWidth * (column - 1), top = TextCellHeight * (row - 1);
  for (int y = 0; y < TextCellHeight; ++y) {
    for (int x = 0; x < TextCellWidth; ++x) {
      // Unset bits are painted in colour 0, so a cell replaces what was under it, and a blank
      // erases it.
      Graphics.PutPixel(left + x, top + y, (glyph[y] & (0x80 >> x)) ? EchoColour : 0);
    }
  }
}

bool ConsoleService::Transcript(const std::string& utf8) {
  if (capture_) {
    *capture_ += utf8;
    return true;
  }
  return WriteAll(utf8);
}

// A failed write in WriteText reports "Runtime error 101 at 0001:0A21." on standard error, which
// still works when standard output does not; the code also becomes the exit code.
void ConsoleService::RuntimeError(int code, uint16_t place) {
  char report[64];
  std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\n", code, 0x0001, place);
  std::cerr << report << std::flush;
  throw ProgramExit{code};
}
