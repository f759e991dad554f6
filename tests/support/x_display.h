// A private X server (Xvfb) for tests of the real window, and the X tools
// (xdotool, xwd) that act on a window in it as a player would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();

  static bool OnPath(const std::string& tool);
  // The tools a test needs, by name, that are not on PATH.
  static std::vector<std::string> MissingTools();
  // Starts Xvfb on a free display (24 bits, 1280 x 1024 unless told another size);
  // false if it does not come up.
  bool Start(const std::string& size = "1280x1024");
  const std::string& Name() const { return name_; }
  // Starts a window manager (openbox) on it; true once it has taken over.
  bool StartWindowManager();
  // Ends the X server under its clients, as a crash (SIGKILL) or a shutdown (SIGTERM) does.
  void EndServer(bool crash);

  // Starts `argv` with DISPLAY set to this display, stdout and stderr into files,
  // in `workDir` if one is given.
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& outPath,
              const std::string& errPath, const std::string& workDir = "") const;
  // Runs a tool to its end; its standard output.
  ToolResult Run(const std::vector<std::string>& argv) const;

  // The visible top-level window with exactly this title, once it shows.
  std::optional<unsigned long> WaitForWindow(const std::string& title,
                                             std::chrono::milliseconds timeout) const;
  // What the window shows now, read from the X server (xwd).
  Image Capture(unsigned long window) const;
  // A property of a window as a list of 32-bit items (empty when it is not set).
  std::vector<unsigned long> WindowProperty(unsigned long window, const std::string& name) const;
  // Asks the window manager to maximize the window, as its title bar's button does.
  bool Maximize(unsigned long window) const;
  // Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
  bool RequestClose(unsigned long window) const;

 private:
  // Ends a child (the server, the window manager) with SIGTERM and waits for it.
  static void Stop(pid_t child);

  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string name_;
};

// Waits for a child to end; its exit code, or nullopt when the time ran out.
std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds timeout);
// Pixels that differ between two pictures; all of them when the sizes differ.
long DifferingPixels(const Image& a, const Image& b);
