// Screenshots as 8-bit RGB PNG files, through libpng.
#include "session/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// libpng's reports stay quiet: the caller says why, once.
[[noreturn]] void EndWithError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string& whyNot) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    whyNot = std::strerror(errno);
    return false;
  }
  // A regular file left half written is removed; a device (/dev/stdout, say) never is.
  struct stat status {};
  const bool regular = ::fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  auto fail = [&](int error) {
    whyNot = error != 0 ? std::strerror(error) : "cannot be encoded";
    if (regular) std::remove(path.c_str());
    return false;
  };
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, EndWithError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  errno = 0;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    const int error = errno;  // a failed write leaves its reason here
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return fail(error);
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
  if (std::fclose(file) != 0) return fail(errno);
  return true;
}
