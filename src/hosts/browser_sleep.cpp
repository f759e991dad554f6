// The program's sleep in the page, through Asyncify: the page is idle until an
// event wakes it or the due time comes, never polling.
#include "hosts/browser_sleep.h"

#include <emscripten.h>

EM_JS(void, zw_sleep, (double ms, int wakeOnInput), {
  return Asyncify.handleSleep(function(wakeUp) {
    var timer = 0;
    function wake() {
      if (Module.zwWake !== wake) return;
      Module.zwWake = null;
      clearTimeout(timer);
      wakeUp();
    }
    Module.zwWake = wake;
    if (ms >= 0) timer = setTimeout(wake, ms);
    Module.zwInputWakes = !!wakeOnInput;
  });
});

EM_JS(void, zw_wake, (int forInput), {
  var wake = Module.zwWake;
  if (wake && (!forInput || Module.zwInputWakes)) Promise.resolve().then(wake);
});

void SleepInPage(double ms, bool wakeOnInput) { zw_sleep(ms, wakeOnInput); }

void WakeInPage(bool forInput) { zw_wake(forInput); }
