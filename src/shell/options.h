// The command line of the port.
#pragma once

#include <optional>
#include <string>

#include "hosts/hosts.h"
#include "platform/machine.h"

struct Options {
  bool headless = false;
  std::string scriptPath;
  std::string recordPath;
  std::string clipPath;
  std::optional<LocalDateTime> clock;
  std::string dataDir;
  bool noMouse = false;
  WindowOptions window;
  bool help = false;
  bool version = false;
};

// Parses argv; on failure nullopt and `error` holds the one line for stderr.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string UsageText();
