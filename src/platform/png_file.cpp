// Screenshots as 8-bit RGB PNG files, through libpng.
#include <png.h>
#include <zlib.h>

#include <cstdio>

#include "platform/machine.h"

bool WritePng(const std::string& path, const Frame& frame, std::string& whyNot) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    whyNot = "cannot be written";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    whyNot = "cannot be encoded";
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
  bool closed = std::fclose(file) == 0;
  if (!closed) whyNot = "cannot be written";
  return closed;
}
