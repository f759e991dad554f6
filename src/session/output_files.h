// The files a run writes: the recording, the clip and the screenshots never
// overwrite one another or the script, however their names are spelt, and a
// script's screenshots stay inside the current folder, through links and races.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/picture.h"

// What a name resolves to, whether or not its file is there yet: an absolute path
// with every symbolic link in it followed (a dangling one to where it points), and
// the file's device and inode when it is there (a hard link is the same file).
struct FileIdentity {
  std::string resolved;
  bool exists = false;
  unsigned long long device = 0, inode = 0;
};
FileIdentity IdentityOf(const std::string& name);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The run's script, recording and clip, which no other output may be.
class RunOutputs {
 public:
  // `what` names it in a refusal ("the recording"); "-" as the script is standard input.
  void Add(const std::string& name, std::string what);
  // Why an output named `name` would overwrite one of those added; empty if it would not.
  std::string Overwritten(const std::string& name) const;
  // Why two of those added are one file; empty if none are.
  std::string Clash() const;

 private:
  struct Output {
    std::string name, what;
  };
  std::vector<Output> outputs_;
};

// What starting to write `name` (emptying it, then its first bytes) costs when the run
// is refused after all: a device or a pipe nothing (it takes them or it does not), a
// file not there or empty only itself, a file with something in it what it held.
enum class StartCost { Nothing, NewFile, OlderFile };
StartCost CostOfStarting(const std::string& name);
// Whether the run may write the file `name`, tried for every output before any is
// started: a file is opened for writing as it is (and one made for the try removed
// again); a device or a pipe is left to its start. False with the system's reason.
bool CanWrite(const std::string& name, std::string& whyNot);

// Writes the `length` bytes at `bytes` to `fd`, as far as it takes them; the bytes written.
// Fewer, with errno, when it takes no more, or (EINTR) when a stop signal cut a blocked
// write short: a pipe nobody reads holds a stopped run no longer.
std::size_t WriteAll(int fd, const void* bytes, std::size_t length);

// Why a screenshot is not written through `folder`, a symbolic link.
std::string LinkRefusal(const std::string& folder);

// Writes `frame` as a PNG to `path`. A relative path stays inside the current folder:
// its folders are opened one by one, made where missing, never through a symbolic
// link, and the file is written beside its name and renamed over it within that
// folder once whole and synced. An absolute path (the player's pictures folder)
// has its folders made as the system finds them. On failure, false with the
// system's reason: no temporary file is left, nor a folder made for it.
bool WriteScreenshotFile(const std::string& path, const Frame& frame, std::string& whyNot);
