// The command line of the port and the settings of a run that it gives.
#pragma once

#include <optional>
#include <string>

#include "hosts/backends.h"
#include "platform/machine.h"

struct Settings {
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
std::optional<Settings> ParseOptions(int argc, char** argv, std::string& error);
std::string UsageText();
