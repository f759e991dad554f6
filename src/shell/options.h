// The command line of the port and the settings of a run that it gives.
#pragma once

#include <optional>
#include <string>

#include "hosts/hosts.h"
#include "platform/machine.h"

struct Settings {
  bool headless = false;
  std::string scriptPath;
  std::string replayPath;  // --replay: the script, with the settings its first lines name
  std::string recordPath;
  std::string clipPath;
  std::optional<LocalDateTime> clock;
  std::string dataDir;
  bool noMouse = false;
  int speed = 1;  // of a --script in the window
  WindowOptions window;
  bool help = false;
  bool version = false;
};

// Parses argv; on failure nullopt and `error` holds the one line for stderr.
std::optional<Settings> ParseOptions(int argc, char** argv, std::string& error);
// The help; its last line points to the full manual, the man page where the program
// runs installed.
std::string UsageText(bool installed);
// The first lines of a recording: when it was recorded and the command line that
// replays it so (what --replay reads back).
std::string RecordingHeader(const Settings& settings, const LocalDateTime& start);
