// What the desktop under the window does for it.
#pragma once

#include <SDL.h>

// Whether the desktop puts a window in full screen when asked: on X only when
// a window manager runs that supports it (EWMH's _NET_WM_STATE_FULLSCREEN);
// elsewhere always.
bool DesktopDoesFullscreen(SDL_Window* window);
