// Writes the program's icon as a PNG file: icon_render [--maskable] SIZE FILE.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/icon.h"
#include "platform/graphics_device.h"
#include "session/png_file.h"

// Draws the plain or maskable icon at the requested size and encodes it as PNG into the file,
// returning 2 for bad arguments and 1 when the output fails.
int main(int argc, char** argv) {
  const bool maskable = argc == 4 && std::strcmp(argv[1], "--maskable") == 0;
  const int first = maskable ? 2 : 1;
  int size = 0;
  const char* end = argc == first + 2 ? argv[first] + std::strlen(argv[first]) : nullptr;
  // A maskable icon draws the icon at 9/16 of its size inside it.
  const int smallestMaskable = (SmallestIconSize * 16 + 8) / 9;
  const int smallest = maskable ? smallestMaskable : SmallestIconSize;
  // The count is tested first, so a missing SIZE is never parsed. Parsing must stop exactly at the
  // end, which refuses "64px"; an empty or overflowing number leaves size at 0.
  if (argc != first + 2 || std::from_chars(argv[first], end, size).ptr != end || size < smallest ||
      size > LargestIconSize || (size > ScreenHeight && size % 2 != 0)) {
    std::fprintf(stderr, "usage: icon_render [--maskable] SIZE FILE (SIZE from %d (maskable %d) to %d, even above %d)\n",
                 SmallestIconSize, smallestMaskable, LargestIconSize, ScreenHeight);
    return 2;
  }
  const char* path = argv[first + 1];
  std::FILE* file = std::fopen(path, "wb");
  int error = errno;
  // Closing counts towards success because buffered bytes may reach the disk only then.
  const bool written =
      file && EncodePng(file, maskable ? DrawMaskableIcon(size) : DrawIcon(size), error) && std::fclose(file) == 0;
  if (!written) {
    std::fprintf(stderr, "icon_render: %s: %s\n", path, error != 0 ? std::strerror(error) : "cannot be encoded");
    return 1;
  }
  return 0;
}
