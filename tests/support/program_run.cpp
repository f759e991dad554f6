/*
 * Starts the program as a child process, collects what it prints, and reads and compares the PNG
 * files it leaves. RunHeadless writes the script into a new directory and goes through RunZwirbel,
 * which returns once the child has ended. SpawnZwirbel returns at once and leaves the child and
 * the write end of its input pipe to the caller.
 */
#include "support/program_run.h"

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Reads until the end of the pipe, which comes only when every copy of its write end is closed;
// hence the parent closes its own copies after the fork. Takes over fd and closes it.
std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

std::string MakeTempDir() {
  std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                        "/zwirbel-test-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so it needs a string it may change. A
  // failure gives an empty path.
  char* made = ::mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

ProgramResult RunZwirbel(const std::vector<std::string>& args, const std::string& workDir,
                         bool closeStdout, const std::string& input) {
  ProgramResult result;
  result.dir = workDir.empty() ? MakeTempDir() : workDir;
  int in[2], out[2], err[2];
  // Without pipes nothing is started, and exitCode keeps its -1.
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return result;
  // A program that ends before it has read its input must not take the test with it.
  ::signal(SIGPIPE, SIG_IGN);
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(result.dir.c_str()) != 0) _exit(127);
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    // The program then starts with no descriptor 1 at all, and result.out stays empty.
    if (closeStdout) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
    }
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    std::vector<char*> argv;
    std::string binary = ZWIRBEL_BINARY;
    argv.push_back(binary.data());
    // execv wants pointers to writable characters, and args is const. The copies must stay alive
    // and unchanged until the call, since argv points into them.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and the unflushed output that
    // the child inherited from the test process.
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Input, output and errors are served at the same time: a pipe holds only so much, and a child
  // blocked on a full one would never finish the stream being waited for.
  std::thread inWriter([&] {
    // The program may end before it has read everything: the rest is dropped.
    for (std::size_t done = 0; done < input.size();) {
      ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  });
  std::string errText;
  std::thread errReader([&] { errText = ReadAllFrom(err[0]); });
  result.out = ReadAllFrom(out[0]);
  // errText belongs to the reader thread until this join.
  errReader.join();
  inWriter.join();
  result.err = errText;
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

pid_t SpawnZwirbel(const std::vector<std::string>& args, const std::string& dir, int& input) {
  int in[2];
  if (::pipe(in) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    // The directory is changed first because both output names are relative to it.
    if (::chdir(dir.c_str()) != 0 || !std::freopen("out.txt", "w", stdout) ||
        !std::freopen("err.txt", "w", stderr)) {
      _exit(127);
    }
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {const_cast<char*>(ZWIRBEL_BINARY)};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(ZWIRBEL_BINARY, argv.data());
    _exit(127);
  }
  ::close(in[0]);
  // The caller owns this end: the program sees the end of its input only after it is closed.
  input = in[1];
  return child;
}

ProgramResult RunHeadless(const std::string& script, const std::vector<std::string>& args) {
  std::string dir = MakeTempDir();
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before the program starts.
  std::ofstream(dir + "/test.zws") << script;
  std::vector<std::string> all = {"--headless", "--script", dir + "/test.zws"};
  all.insert(all.end(), args.begin(), args.end());
  return RunZwirbel(all, dir);
}

uint32_t Image::At(int x, int y) const {
  // Three bytes a pixel, row after row, with no range check. Bytes 12, 34, 56 (hex) give 0x123456.
  const uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // Set before PNG_IMAGE_SIZE, which depends on the format: 640 x 480 in RGB takes 921600 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return image;
  // The size is filled in only after a complete read, so each failure above returns an image that
  // is not Valid.
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb = std::move(pixels);
  return image;
}

std::vector<std::string> ScreenshotNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
    if (entry.path().extension() == ".png") {
      names.push_back(std::filesystem::relative(entry.path(), dir).string());
    }
  }
  // Directory order is unspecified, and DifferentScreenshots needs sorted names for its set
  // difference and binary search.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DifferentScreenshots(const std::string& dirA, const std::string& dirB) {
  const std::vector<std::string> a = ScreenshotNames(dirA), b = ScreenshotNames(dirB);
  std::vector<std::string> different;
  // Collects names found on one side only: {a, b} and {b, c} give a and c. The loop below skips
  // these and compares the shared ones.
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                std::back_inserter(different));
  for (const std::string& name : a) {
    if (!std::binary_search(b.begin(), b.end(), name)) continue;
    const Image first = ReadPng(dirA + "/" + name), second = ReadPng(dirB + "/" + name);
    // Two unreadable files would both be empty and compare equal; the Valid test makes them count
    // as different.
    if (!first.Valid() || first.width != second.width || first.height != second.height ||
        first.rgb != second.rgb) {
      different.push_back(name);
    }
  }
  return different;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
