// Recording: the session's input, written as it happens as a script that replays
// it. Each line is stamped with the machine time at which the program took it
// (`wait` lines between) and written at once, so a killed program loses nothing;
// a line is in the file whole or not at all.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct ScriptLine;

class Recorder {
 public:
  // Creates (or empties) the file at `path` and writes `header`, comment lines;
  // nullptr and `error` when it cannot be written.
  static std::unique_ptr<Recorder> Open(const std::string& path, const std::string& header,
                                        std::string& error);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // One line at machine time `now`, after the pointer motion not yet written.
  void Write(uint64_t now, const ScriptLine& line);
  // The host pointer is now at (x, y): kept until the program could see it, so
  // that motion between two readings of the mouse gives one line.
  void PointerMoved(uint64_t now, int x, int y);
  // The program reads the mouse or shows a frame: the pointer's last position is written.
  void FlushPointer();
  // The machine time the lines in the file so far are due at.
  uint64_t WrittenUntil() const { return written_; }
  // Ends the recording: the pointer's last position, then the file closed (where a
  // file system tells of a lost write only then, as NFS or a full quota may). Whether
  // every line is in the file; the reason on stderr when not.
  bool Finish();

 private:
  Recorder(int fd, std::string path, std::size_t whole) : fd_(fd), path_(std::move(path)), whole_(whole) {}
  void WriteText(uint64_t at, const std::string& text);
  void Fail(int error, const char* after);

  struct Pointer {
    uint64_t at;
    int x, y;
  };

  int fd_;
  std::string path_;
  std::size_t whole_;     // the bytes of the lines written whole
  uint64_t written_ = 0;  // the machine time the lines written so far are due at
  std::optional<Pointer> pointer_;
  bool failed_ = false;
};
