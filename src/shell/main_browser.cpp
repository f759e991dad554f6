// The program's entry in a web page: the page hears when the run has ended,
// however it ended, and offers a new start.
#include <emscripten.h>

#include <optional>
#include <string>
#include <utility>

#include "hosts/browser_sleep.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "session/script.h"
#include "session/session.h"
#include "shell/run.h"
#include "state/game_state.h"

EM_JS(void, zw_ended, (int exitCode), {
  if (Module.onEnded) Module.onEnded(exitCode);
});

// The page's "Bildschirmfoto" (and PrintScreen): what the player sees, written as the
// window's PrintScreen writes it, a recording's `screenshot` line included. The
// file's path, for the page to offer and remove; empty when it could not be written.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zw_take_screenshot() {
  static std::string path;
  path = RunningSession() ? RunningSession()->PlayerScreenshot().string() : "";
  return path.c_str();
}

// The machine time of the run, and the one its recording's lines so far are due at
// (-1: none), for the page's clip of the session so far.
extern "C" EMSCRIPTEN_KEEPALIVE double zw_machine_now() { return static_cast<double>(PC.Now()); }
extern "C" EMSCRIPTEN_KEEPALIVE double zw_recorded_until() {
  const std::optional<uint64_t> until = RunningSession() ? RunningSession()->RecordedUntil() : std::nullopt;
  return until ? static_cast<double>(*until) : -1;
}

// A file the page is to play, written to /session/checked.zws, checked whole before the
// run now shown gives way to it: empty when it is a script, else why not
// ("/session/checked.zws:LINE: reason"). (The page calls this while the run sleeps,
// where a string argument cannot be passed in.)
extern "C" EMSCRIPTEN_KEEPALIVE const char* zw_check_script() {
  static std::string error;
  error.clear();
  Script::Load("/session/checked.zws", error);
  return error.c_str();
}

// The page's replay bar ("Wiedergabe"): whether the script still plays, its speed, a
// jump forward (set before the run starts, a jump to any moment), and taking over.
namespace {
uint64_t JumpAtStart = 0;         // set before the run starts, taken when it does
bool ScriptCheckedAtStart = false;  // the same
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int zw_replaying() {
  return RunningSession() && RunningSession()->Replaying();
}
extern "C" EMSCRIPTEN_KEEPALIVE void zw_replay_speed(int speed) {
  if (RunningSession()) RunningSession()->PlayScriptAt(speed);
}
extern "C" EMSCRIPTEN_KEEPALIVE void zw_replay_jump(double machineMs) {
  if (RunningSession()) {
    RunningSession()->PlayScriptUnseenUntil(static_cast<uint64_t>(machineMs));
  } else {
    JumpAtStart = static_cast<uint64_t>(machineMs);
  }
}
// Before the run starts: its script has been replayed headless whole already (the
// page's study of a link), so the run does not check it whole again.
extern "C" EMSCRIPTEN_KEEPALIVE void zw_script_checked() { ScriptCheckedAtStart = true; }
extern "C" EMSCRIPTEN_KEEPALIVE void zw_take_over() {
  if (RunningSession()) RunningSession()->TakeOver();
}
// The machine stands still while the replay is paused, as while the page is hidden.
extern "C" EMSCRIPTEN_KEEPALIVE void zw_pause_replay(int paused) {
  PC.PauseReplay(paused != 0);
  WakeInPage(false);  // a pause or wait now under way stands still at once
}

// What a replay replays, once it has run headless to its end: the difficulty of its
// last game (0: none played) and the name typed, in UTF-8, on a line each.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zw_replay_facts() {
  static std::string facts;
  facts = std::to_string(Game.Play.Difficulty) + "\n" + Cp437ToUtf8(Game.PlayerName);
  return facts.c_str();
}

int main(int argc, char** argv) {
  // A jump plays afresh a script that the run before it has checked whole.
  const uint64_t jumpTo = std::exchange(JumpAtStart, 0);
  const int exitCode = RunProgram(argc, argv, jumpTo, std::exchange(ScriptCheckedAtStart, false) || jumpTo > 0);
  zw_ended(exitCode);
  return exitCode;
}
