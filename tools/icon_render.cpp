// Writes the program's icon as a PNG file: icon_render SIZE FILE.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/icon.h"
#include "platform/graphics_device.h"
#include "session/png_file.h"

int main(int argc, char** argv) {
  int size = 0;
  const char* end = argc == 3 ? argv[1] + std::strlen(argv[1]) : nullptr;
  if (argc != 3 || std::from_chars(argv[1], end, size).ptr != end || size < SmallestIconSize ||
      size > LargestIconSize || (size > ScreenHeight && size % 2 != 0)) {
    std::fprintf(stderr, "usage: icon_render SIZE FILE (SIZE from %d to %d, even above %d)\n", SmallestIconSize,
                 LargestIconSize, ScreenHeight);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  int error = errno;
  const bool written = file && EncodePng(file, DrawIcon(size), error) && std::fclose(file) == 0;
  if (!written) {
    std::fprintf(stderr, "icon_render: %s: %s\n", argv[2], error != 0 ? std::strerror(error) : "cannot be encoded");
    return 1;
  }
  return 0;
}
