#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace {

volatile sig_atomic_t Caught = 0;
int Pipe[2] = {-1, -1};

void NoteSignal(int signal) {
  if (Caught == 0) Caught = signal;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(Pipe[1], &byte, 1);  // full: already readable
}

}  // namespace

void CatchStopSignals() {
  if (Pipe[0] < 0 && ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) Pipe[0] = Pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns, and the run can end
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // One ignored from the start stays ignored: nohup, a background job's SIGINT.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int StopSignal() { return Caught; }

int StopSignalDescriptor() { return Pipe[0]; }

void EndByStopSignal() {
  const int signal = Caught;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  std::_Exit(128 + signal);  // were the signal blocked
}
