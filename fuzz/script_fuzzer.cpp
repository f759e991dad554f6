// The script reader: any bytes are read as a script, or refused with a reason.
#include <cstdint>
#include <string>

#include "session/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  const std::unique_ptr<Script> script =
      Script::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz", error);
  if (!script == error.empty()) __builtin_trap();  // a reason exactly when refused
  return 0;
}
