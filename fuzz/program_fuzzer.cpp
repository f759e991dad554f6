// The whole program, headless, driven by the input as its script: it must end with one
// of its exit codes, never crash or hang.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/mouse_driver.h"
#include "shell/frame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The transcript and any screenshots go nowhere that matters.
  std::string pattern = "/tmp/zwirbel-fuzz-program-XXXXXX";
  if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) std::abort();
  const int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(devNull, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Screenshots would fill the folder with pictures: such scripts are left out.
  if (std::string_view(reinterpret_cast<const char*>(data), size).find("screenshot") !=
      std::string_view::npos) {
    return -1;
  }
  std::ofstream("session.zws", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Graphics.Reset();
  Console.Reset();
  MouseDriverChip.Reset();
  std::string args[] = {"zwirbel", "--headless", "--data-dir", ZWIRBEL_DATA_DIR, "--clock",
                        "2026-03-16 12:00:00", "--script", "session.zws"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), args[6].data(), args[7].data(), nullptr};
  const int code = RunProgram(8, argv);
  if (code != 0 && code != 2 && code != 3 && code != 4 && code != 255) __builtin_trap();
  return 0;
}
