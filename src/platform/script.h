// Scripts: input played into the PC line by line at their due times.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Machine;

// The scan code of the key that types a printable character on a US keyboard; 0 if none.
uint8_t ScanCodeOfCharacter(uint8_t character);

struct ScriptLine {
  enum class Kind { Key, Type, Move, Press, Release, Click, Screenshot, Close };
  Kind kind;
  int lineNumber = 0;
  uint64_t due = 0;
  std::string text;                 // Type: code page 437 characters; Screenshot: the file
  uint8_t scanCode = 0, character = 0;  // Key
  bool ctrlBreak = false;           // Key Ctrl-Break
  bool skipped = false;             // Key: a character code page 437 lacks
  int x = 0, y = 0;                 // Move, Click
  uint16_t buttons = 0;             // Press, Release, Click: the button mask
};

class Script {
 public:
  // Parses a script; on failure nullptr and `error` says "FILE:LINE: reason".
  static std::unique_ptr<Script> Parse(const std::string& text, const std::string& fileName,
                                       std::string& error);
  static std::unique_ptr<Script> Load(const std::string& path, std::string& error);
  // Reads a whole script from `in` (standard input, for example).
  static std::unique_ptr<Script> Read(std::istream& in, const std::string& fileName,
                                      std::string& error);

  // Plays the lines that are due at `now` into the PC, in order, as far as they can go.
  void Apply(uint64_t now, Machine& pc);
  // The program waits for a key: a click waiting for its release lets go at once.
  void ProgramWaitsForKey(Machine& pc);
  // The program has read the mouse: a pressed click is released after this reading.
  void MouseRead() { mouseReadSincePress_ = true; }
  bool Finished() const { return next_ >= lines_.size(); }
  // When the next line is due, if it can start by time alone.
  std::optional<uint64_t> NextDue() const;


 private:
  bool Advance(Machine& pc);  // one step of the current line; false: blocked

  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
  // Progress of the current line.
  bool started_ = false;
  std::size_t typed_ = 0;           // Type: characters pushed
  uint64_t takenTarget_ = 0;        // Type: keyboard's taken count once the last one is out
  bool mouseReadSincePress_ = false;  // Click
};
