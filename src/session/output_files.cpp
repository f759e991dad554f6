#include "session/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/stop_signals.h"
#include "session/png_file.h"

namespace {

// The parts of a path between its slashes, the last first.
std::vector<std::string> PartsLastFirst(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t end = path.size(); end > 0;) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    parts.push_back(path.substr(start, end - start));
    end = slash == std::string::npos ? 0 : slash;
  }
  return parts;
}

// The absolute path `name` leads to, each link followed as the system follows it
// (so far as the system does: 40 of them), a part that is not there taken as written.
std::string Resolved(const std::string& name) {
  std::string start = name;
  if (!name.starts_with('/')) {
    const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    start = std::string(here ? here.get() : ".") + "/" + name;
  }
  std::vector<std::string> pending = PartsLastFirst(start);
  std::string resolved;  // empty: the root
  for (int links = 0; !pending.empty();) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
      continue;
    }
    const std::string next = resolved + "/" + part;
    char target[PATH_MAX];
    const ssize_t length = links < 40 ? ::readlink(next.c_str(), target, sizeof target) : -1;
    if (length <= 0) {
      resolved = next;
      continue;
    }
    ++links;
    const std::string to(target, static_cast<std::size_t>(length));
    if (to.starts_with('/')) resolved.clear();
    for (std::string& linked : PartsLastFirst(to)) pending.push_back(std::move(linked));
  }
  return resolved.empty() ? "/" : resolved;
}

// The name of a temporary file a screenshot is written into, beside its own name.
std::string TemporaryName(int attempt) {
  return ".zwirbel-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".png.part";
}

// Writes the picture as `name` into the open folder `folder`; why not when it
// fails (empty when it does not), with the temporary file removed.
std::string WriteInFolder(int folder, const std::string& name, const Frame& frame) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryName(attempt);
    fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::strerror(errno);
  std::FILE* file = ::fdopen(fd, "wb");
  int error = file ? 0 : errno;
  bool written = file && EncodePng(file, frame, error);
  // Synced before the rename, so that a power loss leaves the old file or the new one whole.
  const auto step = [&](bool done) {
    if (written && !done) {
      written = false;
      error = errno;
    }
  };
  step(!file || std::fflush(file) == 0);
  step(::fsync(fd) == 0);
  step(file ? std::fclose(file) == 0 : ::close(fd) == 0);
  if (written) step(::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0);
  if (!written) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return error != 0 ? std::strerror(error) : "cannot be encoded";
  }
  ::fsync(folder);  // the rename itself; a file system without it keeps it anyway
  return "";
}

// The folders of a relative path from the current folder on, each opened inside the
// one before without following a link, and whether it was made for this file.
struct FolderChain {
  struct Folder {
    int fd;
    std::string name;
    bool made;
  };
  std::vector<Folder> folders;

  ~FolderChain() {
    for (const Folder& folder : folders) ::close(folder.fd);
  }
  int Last() const { return folders.back().fd; }
  // Removes the folders made, deepest first, as far as they are still empty.
  void RemoveMade() {
    for (std::size_t i = folders.size(); i-- > 1;) {
      if (folders[i].made) ::unlinkat(folders[i - 1].fd, folders[i].name.c_str(), AT_REMOVEDIR);
    }
  }
};

// Opens (and makes) the folders of `folder`, a relative path; false with the reason.
bool OpenInside(const std::filesystem::path& folder, FolderChain& chain, std::string& whyNot) {
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) {
    whyNot = std::strerror(errno);
    return false;
  }
  chain.folders.push_back({here, ".", false});
  std::filesystem::path walked;
  for (const std::filesystem::path& part : folder) {
    if (part.empty() || part == ".") continue;
    walked /= part;
    const bool made = ::mkdirat(chain.Last(), part.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) {
      whyNot = std::strerror(errno);
      return false;
    }
    const int fd = ::openat(chain.Last(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      struct stat status {};
      const bool link = ::fstatat(chain.Last(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(status.st_mode);
      whyNot = link ? LinkRefusal(walked.string()) : std::strerror(error);
      return false;
    }
    chain.folders.push_back({fd, part.string(), made});
  }
  return true;
}

}  // namespace

FileIdentity IdentityOf(const std::string& name) {
  FileIdentity identity{Resolved(name)};
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
  }
  return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.resolved == b.resolved ||
         (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

void RunOutputs::Add(const std::string& name, std::string what) {
  if (name.empty()) return;
  if (name != "-") {
    outputs_.push_back({name, std::move(what)});
    return;
  }
  // Standard input can be overwritten only where it is a file.
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
    outputs_.push_back({"/dev/stdin", std::move(what)});
  }
}

std::string RunOutputs::Overwritten(const std::string& name) const {
  const FileIdentity identity = IdentityOf(name);
  for (const Output& output : outputs_) {
    if (SameFile(identity, IdentityOf(output.name))) return output.what;
  }
  return "";
}

std::string RunOutputs::Clash() const {
  for (std::size_t later = 1; later < outputs_.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (SameFile(IdentityOf(outputs_[earlier].name), IdentityOf(outputs_[later].name))) {
        return outputs_[later].name + ": " + outputs_[later].what + " would overwrite " + outputs_[earlier].what;
      }
    }
  }
  return "";
}

StartCost CostOfStarting(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return StartCost::NewFile;
  if (!S_ISREG(status.st_mode)) return StartCost::Nothing;
  return status.st_size > 0 ? StartCost::OlderFile : StartCost::NewFile;
}

bool CanWrite(const std::string& name, std::string& whyNot) {
  struct stat status {};
  const bool there = ::stat(name.c_str(), &status) == 0;
  if (there && !S_ISREG(status.st_mode)) return true;  // a pipe's reader would see its end
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    whyNot = std::strerror(errno);
    return false;
  }
  ::close(fd);
  if (!there) ::unlink(Resolved(name).c_str());  // where a dangling link pointed, too
  return true;
}

std::size_t WriteAll(int fd, const void* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, static_cast<const char*>(bytes) + done, length - done);
    if (n < 0 && errno == EINTR && StopSignal() == 0) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
    if (done < length && StopSignal() != 0) {  // a blocked write cut short, after a part
      errno = EINTR;
      break;
    }
  }
  return done;
}

std::string LinkRefusal(const std::string& folder) {
  return folder + " is a symbolic link, which a screenshot never follows";
}

bool WriteScreenshotFile(const std::string& path, const Frame& frame, std::string& whyNot) {
  const std::filesystem::path file(path);
  FolderChain chain;
  if (file.is_absolute()) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const int fd = error ? -1 : ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      whyNot = error ? error.message() : std::strerror(errno);
      return false;
    }
    chain.folders.push_back({fd, file.parent_path().string(), false});
  } else if (!OpenInside(file.parent_path(), chain, whyNot)) {
    chain.RemoveMade();
    return false;
  }
  whyNot = WriteInFolder(chain.Last(), file.filename().string(), frame);
  if (!whyNot.empty()) {
    chain.RemoveMade();
    return false;
  }
  return true;
}
