// The command line: the input is the arguments, separated by NUL bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"zwirbel"};
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(arg);
  std::vector<char*> argv;
  for (std::string& each : args) argv.push_back(each.data());
  argv.push_back(nullptr);
  std::string error;
  const std::optional<Settings> settings = ParseOptions(static_cast<int>(args.size()), argv.data(), error);
  if (!settings == error.empty()) __builtin_trap();  // a reason exactly when refused
  return 0;
}
