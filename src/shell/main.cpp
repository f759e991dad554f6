#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "platform/cp437.h"
#include "platform/stop_signals.h"
#include "shell/run.h"

namespace {

// An internal failure (sysexits' EX_SOFTWARE): one line on stderr, never an abort.
constexpr int InternalFailure = 70;

void ReportInternalFailure(const std::exception_ptr& failure) {
  std::string reason = failure ? "unknown" : "terminated";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& exception) {
    try {
      reason = EscapeControls(exception.what());
    } catch (...) {
    }
  } catch (...) {
  }
  std::fprintf(stderr, "zwirbel: internal failure: %s\n", reason.c_str());
}

// An exception that escapes where it cannot be caught (a destructor, say) ends the
// program the same way; so does an allocation that fails before main, while the
// program's statics are made (its strings, say): the handler is set before any of
// them, by the earliest priority there is for a program's own statics.
struct InternalFailureOnTerminate {
  InternalFailureOnTerminate() {
    std::set_terminate([] {
      ReportInternalFailure(std::current_exception());
      std::_Exit(InternalFailure);
    });
  }
};
[[gnu::init_priority(101)]] const InternalFailureOnTerminate TerminateHandler;

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP end the run with its outputs whole.
  CatchStopSignals();
  // A file grown to the size limit fails its write instead of killing the run, so
  // that the recording and the clip end whole within the limit.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const int exitCode = RunProgram(argc, argv);
    // Its outputs finished, a run stopped by a signal ends as that signal ends a program.
    if (StopSignal() != 0) EndByStopSignal();
    return exitCode;
  } catch (...) {
    ReportInternalFailure(std::current_exception());
  }
  return InternalFailure;
}
