// SIGTERM, SIGINT and SIGHUP end a run through its normal end, so that its clip,
// its recording and a screenshot being written are left whole. The handler only
// notes the signal; the machine notices it at its next pause or wait and unwinds.
#pragma once

// Catches the three signals from now on, but for those ignored when the program
// started, which stay ignored (nohup). Calls cut short by one (a blocking read)
// fail with EINTR rather than going on.
void CatchStopSignals();
// The first stop signal caught; 0 while there is none.
int StopSignal();
// A descriptor that becomes readable once a stop signal is caught, for a host's waits.
int StopSignalDescriptor();
// Ends the process by the signal caught, as that signal ends it when not caught.
[[noreturn]] void EndByStopSignal();
