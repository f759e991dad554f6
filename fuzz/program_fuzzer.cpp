// The whole program, headless, driven by the input as its script: it must end with one
// of its exit codes, never crash or hang, and end for a script run out (exit 3) only
// after the script's last line, which the fuzzer adds: a screenshot.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "shell/run.h"
#include "state/game_state.h"

namespace {

constexpr const char* LastLineShot = "zwirbel-fuzz-last-line.png";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The transcript goes nowhere, the screenshots into a folder of the fuzzer's own.
  std::string pattern = "/tmp/zwirbel-fuzz-program-XXXXXX";
  if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) std::abort();
  const int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(devNull, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A screenshot's path with a folder in it makes folders in the fuzzer's folder: such
  // scripts are left out, plain names stay in it.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.find("screenshot") != std::string_view::npos && input.find('/') != std::string_view::npos) {
    return -1;
  }
  // The folder is emptied of the last run's screenshots.
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
  std::ofstream("session.zws", std::ios::binary)
          .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size))
      << "\nscreenshot " << LastLineShot << "\n";
  ResetPc();
  ResetGameState();
  std::string args[] = {"zwirbel", "--headless", "--data-dir", ZWIRBEL_DATA_DIR, "--clock",
                        "2026-03-16 12:00:00", "--script", "session.zws"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), args[6].data(), args[7].data(), nullptr};
  const int code = RunProgram(8, argv);
  if (code != 0 && code != 2 && code != 3 && code != 4 && code != 255) __builtin_trap();
  // The script ran out before its last line was played.
  if (code == 3 && !std::filesystem::exists(LastLineShot)) __builtin_trap();
  return 0;
}
