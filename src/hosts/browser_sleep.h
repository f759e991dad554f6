// The program's pauses and waits in the page: Asyncify sleeps, woken by the page's events.
#pragma once

// Sleeps ms milliseconds (for ever if negative), on time on average; a change of
// focus or visibility wakes it early, and so does input if wakeOnInput. True when
// the time ran out.
bool SleepInPage(double ms, bool wakeOnInput);
// A turn for the page in the middle of the program's work: its timers, its clicks
// and its next frame; a change of focus or visibility ends it early.
void GiveTurnInPage();
// Input has arrived (forInput), or the focus or visibility changed: the sleeper
// resumes once the event handler is done.
void WakeInPage(bool forInput);
