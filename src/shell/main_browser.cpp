// The program's entry in a web page: the page hears when the run has ended,
// however it ended, and offers a new start.
#include <emscripten.h>

#include <string>

#include "platform/machine.h"
#include "shell/run.h"

EM_JS(void, zw_ended, (int exitCode), {
  if (Module.onEnded) Module.onEnded(exitCode);
});

// The page's "Bildschirmfoto" (and PrintScreen): what the player sees, written as the
// window's PrintScreen writes it, a recording's `screenshot` line included. The
// file's path, for the page to offer and remove; empty when it could not be written.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zw_take_screenshot() {
  static std::string path;
  path = PC.PlayerScreenshot().string();
  return path.c_str();
}

// The machine time of the run, for the page's clip of the session so far.
extern "C" EMSCRIPTEN_KEEPALIVE double zw_machine_now() { return static_cast<double>(PC.Now()); }

int main(int argc, char** argv) {
  const int exitCode = RunProgram(argc, argv);
  zw_ended(exitCode);
  return exitCode;
}
