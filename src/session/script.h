// Scripts: input played into the PC line by line at their due times.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class Machine;

// The scan code of the key that types a printable character on a US keyboard; 0 if none.
uint8_t ScanCodeOfCharacter(uint8_t character);

// The name `key` takes for a key with these codes; none if no name gives them.
std::optional<std::string> KeyName(uint8_t scanCode, uint8_t character);

struct ScriptLine;
// A command line that does what `line` does, as a script would have it; empty if none can.
std::string ScriptLineText(const ScriptLine& line);

struct ScriptLine {
  enum class Kind { Key, Type, Move, Press, Release, Click, Screenshot, Close };
  Kind kind;
  int lineNumber = 0;
  uint64_t due = 0;
  std::string text{};               // Type: code page 437 characters; Screenshot: the file
  uint8_t scanCode = 0, character = 0;  // Key
  bool ctrlBreak = false;           // Key Ctrl-Break
  bool skipped = false;             // Key: a character code page 437 lacks
  int x = 0, y = 0;                 // Move, Click
  uint16_t buttons = 0;             // Press, Release, Click: the button mask
};

// A script is read as a stream, one line at a time as the machine reaches it, so
// its memory stays the same whatever its length. A regular file (or text given in
// memory) is checked whole in a first streaming pass, so that a bad line ends the
// run before the program starts; a stream that cannot be read twice (standard input,
// a pipe, a device) is checked line by line: a bad line ends the run with exit code
// 2 when the machine reaches it, before it would apply.
class Script {
 public:
  // The longest line, without its line end.
  static constexpr std::size_t MaxLineBytes = 64 * 1024;

  ~Script();
  // A script held in memory; on failure nullptr and `error` says "NAME:LINE: reason".
  static std::unique_ptr<Script> Parse(const std::string& text, const std::string& name,
                                       std::string& error);
  // The script file at `path` ("-" is standard input); on failure nullptr and `error`.
  static std::unique_ptr<Script> Load(const std::string& path, std::string& error);

  // Plays the lines that are due at `now` into the PC, in order, as far as they can go.
  // A bad line reached on a stream ends the run: its reason on stderr, exit code 2.
  void Apply(uint64_t now, Machine& pc);
  // The program waits for a key: a click waiting for its release lets go at once.
  void ProgramWaitsForKey(Machine& pc);
  // The program has read the mouse: a pressed click is released after this reading.
  void MouseRead() { mouseReadSincePress_ = true; }
  bool Finished() const { return !current_; }
  // When the next line is due, if it can start by time alone.
  std::optional<uint64_t> NextDue() const;

 private:
  Script(std::FILE* file, std::string name);
  // Reads up to the first command line, after checking every line first if asked.
  bool Start(bool checkFirst, std::string& error);
  // Reads on to the next command line into current_ (none at the end); false, with
  // `error`, at a line that is not one or when the stream fails.
  bool ReadNext(std::string& error);
  bool Advance(Machine& pc);  // one step of the current line; false: blocked

  std::FILE* file_;
  std::string name_;
  std::string text_;    // a script given in memory
  std::string buffer_;  // the line being read
  int lineNumber_ = 0;
  uint64_t due_ = 0;
  std::optional<ScriptLine> current_;
  // Progress of the current line.
  bool started_ = false;
  std::size_t typed_ = 0;           // Type: characters pushed
  uint64_t takenTarget_ = 0;        // Type: keyboard's taken count once the last one is out
  bool mouseReadSincePress_ = false;  // Click
};
