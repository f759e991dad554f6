// Scripts: the lines of input a run plays, read one at a time; the PC plays them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "session/output_files.h"

// One command line. Its characters are UTF-8, as the script has them; the PC, which
// knows its code page, turns them into the codes it types.
struct ScriptLine {
  enum class Kind { Key, Type, Move, Press, Release, Click, Screenshot, Close };
  Kind kind;
  int lineNumber = 0;
  uint64_t due = 0;
  // Type: the text; Key: the key's character, empty for a named key; Screenshot: the file.
  std::string text{};
  uint8_t scanCode = 0, character = 0;  // Key: the codes the key gives
  bool ctrlBreak = false;           // Key Ctrl-Break
  bool skipped = false;             // Key: a character the PC's code page lacks
  int x = 0, y = 0;                 // Move, Click
  uint16_t buttons = 0;             // Press, Release, Click: the button mask
};

// A command line that does what `line` does, as a script would have it; empty if none can.
std::string ScriptLineText(const ScriptLine& line);

// A script is read as a stream, one line at a time as the machine reaches it, so
// its memory stays the same whatever its length. A regular file (or text given in
// memory) is checked whole in a first streaming pass, so that a bad line ends the
// run before the program starts; a stream that cannot be read twice (standard input,
// a pipe, a device), and a file checked whole before, are checked line by line: a bad
// line ends the run with exit code 2 when the machine reaches it, before it would apply.
class Script {
 public:
  // The longest line, without its line end.
  static constexpr std::size_t MaxLineBytes = 64 * 1024;

  ~Script();
  // A script held in memory; on failure nullptr and `error` says "NAME:LINE: reason".
  static std::unique_ptr<Script> Parse(const std::string& text, const std::string& name,
                                       std::string& error);
  // The script file at `path` ("-" is standard input); on failure nullptr and `error`.
  // A screenshot line that would overwrite one of `outputs` is a bad line. A file that
  // a run before this one has checked whole (checkedBefore) is not read twice.
  static std::unique_ptr<Script> Load(const std::string& path, std::string& error,
                                      RunOutputs outputs = {}, bool checkedBefore = false);

  // The line to play now; none after the last.
  const std::optional<ScriptLine>& Current() const { return current_; }
  // The current line is played: reads on to the next command line (none at the end);
  // false, with `error` ("NAME:LINE: reason"), at a line that is not one or when the
  // stream fails.
  bool ReadNext(std::string& error);

 private:
  Script(std::FILE* file, std::string name);
  // Reads up to the first command line, after checking every line first if asked.
  bool Start(bool checkFirst, std::string& error);

  std::FILE* file_;
  std::string name_;
  std::string text_;    // a script given in memory
  std::string buffer_;  // the line being read
  int lineNumber_ = 0;
  uint64_t due_ = 0;
  std::optional<ScriptLine> current_;
  RunOutputs outputs_;
};
