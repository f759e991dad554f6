// Screenshots as 8-bit RGB PNG files, through libpng.
#include "session/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// libpng's reports stay quiet: the caller says why, once.
[[noreturn]] void EndWithError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Writes the picture into `file`; the system's error (0 if none: the encoder's) when it fails.
bool Encode(std::FILE* file, const Frame& frame, int& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, EndWithError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  errno = 0;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    error = errno;  // a failed write leaves its reason here
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Pictures of at most 16 colours in long runs: the fastest compression finds
  // the runs without filtering; a filter would only cost time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    png_write_row(png, frame.rgb.data() + static_cast<std::size_t>(3 * y * frame.width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// The picture goes to a new file beside the target, renamed over it once whole: a
// failure leaves an older file as it was, and a symbolic link in the way is
// replaced, never followed.
bool WritePng(const std::string& path, const Frame& frame, std::string& whyNot) {
  const std::filesystem::path target(path);
  const std::string stem = (target.parent_path() / ".zwirbel-").string() + std::to_string(::getpid());
  std::string temporary;
  int fd = -1;
  for (int n = 0; fd < 0 && n < 100; ++n) {
    temporary = stem + "-" + std::to_string(n) + ".png.part";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    whyNot = std::strerror(errno);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
    }
    return false;
  }
  int error = 0;
  bool written = Encode(file, frame, error);
  const auto step = [&](bool done) {
    if (written && !done) {
      written = false;
      error = errno;
    }
  };
  step(std::fflush(file) == 0);
  step(std::fclose(file) == 0);
  if (written) step(std::rename(temporary.c_str(), path.c_str()) == 0);
  if (!written) {
    whyNot = error != 0 ? std::strerror(error) : "cannot be encoded";
    ::unlink(temporary.c_str());
  }
  return written;
}
