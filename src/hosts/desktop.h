// What the desktop under the window does for it.
#pragma once

#include <SDL.h>

#include "platform/host.h"

// Whether the desktop puts a window in full screen when asked: on X only when
// a window manager runs that supports it (EWMH's _NET_WM_STATE_FULLSCREEN);
// elsewhere always.
bool DesktopDoesFullscreen(SDL_Window* window);

// On X: errors of requests about windows that are gone (a window manager's frame,
// destroyed while the window is unmapped, resized or moved in quick succession; the
// window itself, destroyed by another client, and what SDL draws it with) are
// passed over instead of ending the program, as Xlib's own handler does; any other
// X error is reported on stderr and the program goes on.
void SurviveVanishedWindows();

// From now on, a lost connection to an X server (killed, crashed, the session
// ended) ends the run at once, from inside Xlib, whose handler must not return:
// one line on stderr, then `pc` hears of it (HostEvents::DisplayLost), which ends the
// process. Xlib's own handler calls exit(), and the statics' destructors that runs
// would close the window over the dead connection, where SDL waits without end.
// Harmless where the display is not X.
void EndTheRunWhenTheXServerIsLost(HostEvents& pc);

// On X: from now on SDL hands over the X server's events too, so that
// DestroysWindow can see them.
void WatchForDestroyedWindows();
// Whether the event says that `window` was destroyed (on X, by any client:
// `xdotool windowclose`, say); SDL itself does not tell.
bool DestroysWindow(const SDL_Event& event, SDL_Window* window);

// Whether OpenGL would be drawn by a graphics card: on X only when the server
// offers direct rendering to one (DRI2, DRI3, or NVIDIA's NV-GLX) and Mesa is
// not told to draw in software; elsewhere always. Without, the CPU draws
// OpenGL, at more cost than SDL's own software renderer.
bool DesktopHasGpuOpenGl(SDL_Window* window);
