/*
 * Turns input lines into script text and writes them to one file descriptor. Write and
 * FlushPointer both end in WriteText, which adds the wait lines and counts the bytes written
 * whole. After the first failure nothing more is written.
 */
#include "session/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

#include "session/output_files.h"
#include "session/script.h"
#include "platform/utf8.h"

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const std::string& header,
                                         std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || WriteAll(fd, header.data(), header.size()) < header.size()) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  // The header counts as whole, so a later cut keeps it.
  return std::unique_ptr<Recorder>(new Recorder(fd, path, header.size()));
}

Recorder::~Recorder() {
  if (fd_ < 0) return;
  FlushPointer();
  ::close(fd_);
}

bool Recorder::Finish() {
  FlushPointer();
  // With fd_ at -1 the destructor returns early and does not close twice.
  if (::close(std::exchange(fd_, -1)) != 0) Fail(errno, "");
  return !failed_;
}

void Recorder::Write(uint64_t now, const ScriptLine& line) {
  // The held move happened earlier, so it must come first.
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
  // With written_ at 100, a line at 250 gets "wait 150"; one at 80 gets no wait, and written_
  // stays 100.
  if (at > written_) lines = "wait " + std::to_string(at - written_) + "\n";
  lines += text + "\n";
  written_ = std::max(written_, at);
  if (WriteAll(fd_, lines.data(), lines.size()) == lines.size()) {
    whole_ += lines.size();
    return;
  }
  // The game goes on; the recording stops where it could not be written, after
  // its last whole line, so that it replays up to there.
  const int error = errno;
  // If whole_ is 40 and only 5 bytes of the next line went out, the file returns to 40.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(whole_));  // a pipe keeps what it took
  Fail(error, "; it ends here");
}

void Recorder::Fail(int error, const char* after) {
  // failed_ is set even for EINTR, so Finish still returns false.
  if (std::exchange(failed_, true) || error == EINTR) return;  // a stop signal: its end tells
  std::cerr << "zwirbel: recording " << EscapeControls(path_) << ": cannot be written (" << std::strerror(error)
            << ")" << after << "\n";
}
