// The program's pauses and waits in the page: Asyncify sleeps, woken by the page's events.
#pragma once

// Sleeps ms milliseconds (for ever if negative), on time on average; a change of
// focus or visibility wakes it early, and so does input if wakeOnInput. True when
// the time ran out.
bool SleepInPage(double ms, bool wakeOnInput);
// Input has arrived (forInput), or the focus or visibility changed: the sleeper
// resumes once the event handler is done.
void WakeInPage(bool forInput);
