// The program's entry in a web page: the page hears when the run has ended,
// however it ended, and offers a new start.
#include <emscripten.h>

#include "shell/frame.h"

EM_JS(void, zw_ended, (int exitCode), {
  if (Module.onEnded) Module.onEnded(exitCode);
});

int main(int argc, char** argv) {
  const int exitCode = RunProgram(argc, argv);
  zw_ended(exitCode);
  return exitCode;
}
