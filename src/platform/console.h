// The DOS console and clock: pauses, keys, line input, the 80 x 25 text screen
// with its transcript on standard output, and the exit. One instance, `Console`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host.h"

struct ClockTime {
  uint16_t hour, minute, second, hundredths;
};
struct ClockDate {
  uint16_t year, month, day, dayOfWeek;
};

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr std::size_t LineInputLimit = 126;

struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

class ConsoleService {
 public:
  void Delay(unsigned ms);
  bool KeyAvailable();
  // The next key; `waiting` tells the host what for.
  uint8_t ReadKey(KeyboardWait waiting = KeyboardWait::Key);
  // Line editor; with no destination, the wait for Enter.
  void ReadLine(std::string* destination, std::size_t maxLength);
  void WriteText(const std::string& text);
  void WriteNumber(long number);
  void WriteLineEnd();
  void SetTextCursor(int column, int row);
  void ClearTextScreen();
  ClockTime GetClockTime();
  ClockDate GetClockDate();
  [[noreturn]] void ExitProgram(int code);

  // The text screen as the PC shows it in text mode.
  const std::array<TextCell, TextColumns * TextRows>& TextScreen() const { return screen_; }
  int CursorColumn() const { return column_; }  // from 1
  int CursorRow() const { return row_; }        // from 1
  void Reset();  // back to the state at program start (tests)
  // Sends the transcript to `sink` instead of standard output (tests); nullptr: stdout.
  void CaptureTranscript(std::string* sink) { capture_ = sink; }

 private:
  void CheckCtrlBreak();
  void Echo(uint8_t character);
  void EchoErase();
  void EchoLineEnd();
  void PutOnTextScreen(uint8_t character);
  void NextRow();  // down one row, scrolling the text screen at its bottom
  void DrawCellOverGraphics(int column, int row, uint8_t character);
  bool Transcript(const std::string& utf8);  // false: standard output failed
  [[noreturn]] void RuntimeError(int code, uint16_t place);

  std::array<TextCell, TextColumns * TextRows> screen_{};
  int column_ = 1, row_ = 1;
  uint8_t pendingScanCode_ = 0;
  bool scanCodePending_ = false;
  std::string previousLine_;
  std::string* capture_ = nullptr;
};
