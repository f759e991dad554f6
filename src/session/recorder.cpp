#include "session/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "session/script.h"

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const std::string& header,
                                         std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file || std::fputs(header.c_str(), file) < 0 || std::fflush(file) != 0) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    if (file) std::fclose(file);
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(file, path));
}

Recorder::~Recorder() {
  FlushPointer();
  std::fclose(file_);
}

void Recorder::Write(uint64_t now, const ScriptLine& line) {
  FlushPointer();
  const std::string text = ScriptLineText(line);
  if (!text.empty()) WriteText(now, text);
}

void Recorder::PointerMoved(uint64_t now, int x, int y) { pointer_ = Pointer{now, x, y}; }

void Recorder::FlushPointer() {
  if (!pointer_) return;
  const Pointer pointer = *pointer_;
  pointer_.reset();
  WriteText(pointer.at, ScriptLineText({.kind = ScriptLine::Kind::Move, .x = pointer.x, .y = pointer.y}));
}

void Recorder::WriteText(uint64_t at, const std::string& text) {
  if (failed_) return;
  std::string lines;
  if (at > written_) lines = "wait " + std::to_string(at - written_) + "\n";
  lines += text + "\n";
  written_ = std::max(written_, at);
  if (std::fputs(lines.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    // The game goes on; the recording stops where it could not be written.
    std::cerr << "zwirbel: recording " << path_ << ": cannot be written ("
              << std::strerror(errno) << "); it ends here\n";
    failed_ = true;
  }
}
