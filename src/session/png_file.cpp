// Screenshots as 8-bit RGB PNG files, through libpng.
#include "session/png_file.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>

namespace {

// libpng's reports stay quiet: the caller says why, once.
[[noreturn]] void EndWithError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(std::FILE* file, const Frame& frame, int& error) {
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

