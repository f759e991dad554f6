// The program's sleep in the page, through Asyncify: the page is idle until an
// event wakes it or the due time comes, never polling.
//
// A pause is one browser timer, aimed to end on time: the browser's timers fire
// late by a margin of their own (learned from the timers so far) and count whole
// milliseconds (the fractions carried from one pause to the next). The program
// resumes from a message, not from the timer itself, so that its next timer is
// never nested in this one: the browser holds nested timers back to 4 ms.
//
// A turn for the page in the middle of the program's work ends with its next frame:
// the program resumes from a message sent from the frame's callback, after the frame
// is painted (a message alone lets some engines skip frames), or after 50 ms without
// one (a browser need not paint a page it does not show). A hidden page paints no
// frames: there the message comes at once.
#include "hosts/browser_sleep.h"

#include <emscripten.h>

EM_JS(int, zw_sleep, (double ms, int wakeOnInput, int forFrame), {
  return Asyncify.handleSleep(function(wakeUp) {
    var sleep = Module.zwSleep;
    if (!sleep) {
      sleep = Module.zwSleep = { lateMs: 0, carryMs: 0, channel: new MessageChannel(), resume: null };
      sleep.channel.port1.onmessage = function() { if (sleep.resume) sleep.resume(); };
    }
    var timer = 0, frame = 0;
    function wake(ranOut) {
      if (Module.zwWake !== wake) return;
      Module.zwWake = null;
      sleep.resume = null;
      clearTimeout(timer);
      cancelAnimationFrame(frame);
      wakeUp(ranOut ? 1 : 0);
    }
    function resume() {
      clearTimeout(timer);
      cancelAnimationFrame(frame);
      sleep.resume = function() { wake(true); };
      sleep.channel.port2.postMessage(0);
    }
    Module.zwWake = wake;
    Module.zwInputWakes = !!wakeOnInput;
    if (forFrame) {
      if (document.hidden) {
        resume();
        return;
      }
      frame = requestAnimationFrame(resume);
      timer = setTimeout(resume, 50);
      return;
    }
    if (ms < 0) return;
    var aim = ms - sleep.lateMs + sleep.carryMs;
    var whole = Math.max(0, Math.floor(aim));
    sleep.carryMs = Math.max(-1, Math.min(1, aim - whole));
    var start = performance.now();
    timer = setTimeout(function() {
      // How late the browser fired this timer, for the next ones (a stall of the page
      // counts little: the margin keeps within half the pause).
      var late = Math.max(0, Math.min(ms / 2, performance.now() - start - whole));
      sleep.lateMs += (late - sleep.lateMs) / 8;
      resume();
    }, whole);
  });
});

EM_JS(void, zw_wake, (int forInput), {
  var wake = Module.zwWake;
  if (wake && (!forInput || Module.zwInputWakes)) Promise.resolve().then(function() { wake(false); });
});

bool SleepInPage(double ms, bool wakeOnInput) { return zw_sleep(ms, wakeOnInput, false) != 0; }

void GiveTurnInPage() { zw_sleep(0, false, true); }

void WakeInPage(bool forInput) { zw_wake(forInput); }
