// A replay in the page, and its bar "Wiedergabe": a recording (from a link, from
// "Abspielen..." or ?script=) plays under it with pause and go on, 1x 2x 4x 8x, back
// to the start and a slider over the session's machine time, and says what it replays
// (the name typed, the difficulty, the length). The machine is exact, so a jump is the
// replay run afresh to that moment, as fast as it goes and unseen, going on from there
// as before; a long one says how far it has come, and the page stays alive meanwhile
// (the program gives it turns), its bar's buttons too: a jump asked then takes its
// place. "Selbst weiterspielen" ends the replay where it stands and gives the player
// the keys, the mouse and the touch controls from that moment; the page's recording
// holds the replayed part and the new one, so it replays too.

const speeds = [1, 2, 4, 8];

// The machine time the script's last line is due at: the length of what it replays.
export function scriptLength(text) {
  let due = 0;
  for (const [, ms] of text.matchAll(/^wait (\d+)\s*$/gm)) due += Number(ms);
  return due;
}

// The script `bytes` replayed headless to its end in a run of its own, in a worker, so that
// the page paints on however long the recording: its exit code (2: the program
// refuses it), the difficulty of its last game (0: none) and the name typed.
export async function study(bytes) {
  const path = "/study/replay.zws";
  const { exitCode, facts } = await runZwirbelInWorker(["--headless", "--replay", path], { [path]: bytes });
  const [difficulty, ...name] = facts.split("\n");
  return { exitCode, difficulty: Number(difficulty), name: name.join("\n") };
}

const clockText = ms => {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
};

export class ReplayBar {
  // start(script) starts a fresh run of the page (index.html's); the bar goes before
  // `before`; button(id, text, label, action) makes one of its buttons.
  constructor(before, start, button) {
    this.start = start;
    this.replay = null;  // { script, length, what, speed, paused }
    this.module = null;
    this.from = 0;        // the moment the run now shown jumps to (0: none)
    this.jumpTo = null;   // a jump asked: the moment the replay's next run starts at
    this.jumpShown = "";  // how far the jump under way has come, once it takes a while
    this.bar = document.createElement("div");
    this.bar.id = "replay";
    this.bar.className = "line";
    this.bar.setAttribute("role", "toolbar");
    this.bar.setAttribute("aria-label", "Wiedergabe");
    this.bar.hidden = true;
    this.what = document.createElement("span");
    this.what.id = "replay-what";
    this.pause = button("replay-pause", "Pause", "Pause", () => this.setPaused(!this.replay.paused));
    this.speedButtons = speeds.map(speed =>
      button(`replay-speed-${speed}`, `${speed}x`, `${speed}-fach`, () => this.setSpeed(speed)));
    this.toStart = button("replay-start", "Zum Anfang", "Zum Anfang", () => this.jump(0));
    this.slider = document.createElement("input");
    this.slider.type = "range";
    this.slider.id = "replay-time";
    this.slider.min = 0;
    this.slider.setAttribute("aria-label", "Zeitpunkt der Wiedergabe");
    this.slider.addEventListener("change", () => this.jump(Number(this.slider.value)));
    this.time = document.createElement("span");
    this.time.id = "replay-clock";
    this.takeOver = button("replay-take-over", "Selbst weiterspielen", "Selbst weiterspielen", () => this.takeOverNow());
    this.controls = document.createElement("span");
    this.controls.id = "replay-controls";
    this.controls.append(this.pause, ...this.speedButtons, this.toStart, this.slider, this.time, this.takeOver);
    this.bar.append(this.what, this.controls);
    before.before(this.bar);
    setInterval(() => this.follow(), 200);
    addEventListener("resize", () => this.bar.style.minHeight = "");
    // The window's keys of a replay, which the game would not get anyway: Space pauses
    // and goes on, 1, 2, 4 and 8 set the speed.
    addEventListener("keydown", event => {
      if (!this.replay || this.bar.hidden || this.controls.hidden || event.target instanceof HTMLInputElement) return;
      const speed = { Digit1: 1, Digit2: 2, Digit4: 4, Digit8: 8 }[event.code];
      if (event.code !== "Space" && !speed) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (speed) this.setSpeed(speed); else if (!event.repeat) this.setPaused(!this.replay.paused);
    }, true);
  }

  // A run of the page is starting: a replay, if `script` is given ({ name, bytes }, with
  // `checked` when it has been checked whole already, `facts` when it has been studied
  // already, as study gives them, and `from`, the machine time to jump to, when the bar
  // restarts it), or none.
  prepare(options, script) {
    if (!script) {
      this.replay = null;
      this.bar.hidden = true;
      return;
    }
    if (!this.replay || this.replay.script.bytes !== script.bytes) {
      const text = new TextDecoder().decode(script.bytes);
      this.replay = { script, length: scriptLength(text), speed: 1, paused: false, what: "" };
      this.jumpTo = null;
      this.describe(script);
    }
    const replay = this.replay;
    this.jumpShown = "";
    options.arguments.push("--speed", String(replay.speed));
    options.onUnseen = (now, until) => this.showJump(now, until);
    const ended = options.onEnded;
    options.onEnded = code => {
      this.module = null;
      // A jump: the replay runs afresh, to the moment asked last.
      const again = this.replay === replay ? this.jumpTo : null;
      if (this.replay === replay) {
        this.jumpTo = null;
        this.jumpShown = "";
        this.bar.hidden = again === null;
      }
      if (ended) ended(code);
      if (again !== null) this.start({ ...replay.script, from: again });
    };
    const initialized = options.onRuntimeInitialized;
    options.onRuntimeInitialized = () => {
      if (initialized) initialized();
      this.module = options;
      // Before the program starts: the jump and the pause hold from its first moment;
      // a script checked already is not checked whole again, on the page's thread.
      if (this.from > 0) options._zw_replay_jump(this.from);
      if (replay.script.checked) options._zw_script_checked();
      options._zw_pause_replay(replay.paused ? 1 : 0);
    };
    this.slider.max = replay.length;
    this.slider.step = 1;
    this.from = script.from || 0;
    this.slider.value = this.from;
    this.showTime(this.from);
    this.controls.hidden = false;
    this.bar.classList.remove("handed-over");
    this.bar.style.minHeight = "";
    this.showState();
    this.bar.hidden = false;
  }

  // What the replay replays, once a headless run of it has said (the replay plays
  // meanwhile).
  async describe(script) {
    const replay = this.replay;
    replay.what = `Wiedergabe von ${script.name}`;
    this.showState();
    const facts = script.facts || await study(script.bytes).catch(() => null);
    if (!facts || this.replay !== replay) return;
    const parts = [facts.name ? `„${facts.name}“` : "ohne Namen",
                   facts.difficulty ? `Schwierigkeit ${facts.difficulty}` : "kein Spiel",
                   clockText(replay.length)];
    replay.what = `Wiedergabe von ${script.name}: ${parts.join(", ")}`;
    this.showState();
  }

  showState() {
    const replay = this.replay;
    if (!replay) return;
    this.what.textContent = this.jumpShown || replay.what;
    // Only a text that changes is set: a button's text set anew between the press and
    // the release of a click loses the click in WebKit (as it is while a jump runs).
    const pause = replay.paused ? "Weiter" : "Pause";
    if (this.pause.textContent !== pause) this.pause.textContent = pause;
    this.pause.setAttribute("aria-label", replay.paused ? "Weiter" : "Pause");
    this.pause.setAttribute("aria-pressed", String(replay.paused));
    for (const [i, button] of this.speedButtons.entries()) {
      button.setAttribute("aria-pressed", String(speeds[i] === replay.speed));
    }
  }

  // The slider follows the machine time (during a jump it stays at the moment it goes
  // to); when the script has ended, the player has taken over. A jump asked while the
  // run was on its way is made once it runs.
  follow() {
    const module = this.module;
    if (!module || !this.replay || this.controls.hidden) return;
    if (this.jumpTo !== null) return this.jump(this.jumpTo);
    if (!module._zw_replaying()) return this.handedOver("Die Wiedergabe ist zu Ende: Sie spielen selbst weiter");
    const now = Math.max(module._zw_machine_now(), this.from);
    if (document.activeElement !== this.slider) this.slider.value = now;
    this.showTime(now);
  }

  // From the run's start on: a time that comes later would move the buttons beside it.
  showTime(ms) {
    this.time.textContent = `${clockText(ms)} / ${clockText(this.replay.length)}`;
  }

  // The bar says so in the height it had: the picture beside it does not move.
  handedOver(text) {
    if (this.replay.paused) this.setPaused(false);
    this.bar.style.minHeight = `${this.bar.getBoundingClientRect().height}px`;
    this.bar.classList.add("handed-over");
    this.controls.hidden = true;
    this.what.textContent = text;
  }

  setPaused(paused) {
    this.replay.paused = paused;
    if (this.module) this.module._zw_pause_replay(paused ? 1 : 0);
    this.showState();
  }

  setSpeed(speed) {
    this.replay.speed = speed;
    if (this.module) this.module._zw_replay_speed(speed);
    this.showState();
  }

  // The replay run afresh, unseen up to `ms`, going on from there at its speed (or
  // standing there, paused): the run now shown ends, and its end starts the next.
  jump(ms) {
    if (!this.replay) return;
    this.jumpTo = ms;
    if (!this.module) return;  // on its way: once it runs (follow)
    this.module._zw_pause_replay(0);  // a run that stands still cannot end
    this.module._zw_close_run();
  }

  // A jump under way has come to machine time `now` of `until` (now == until: it has
  // landed), as the program tells it once it takes a while.
  showJump(now, until) {
    this.jumpShown = now < until ? `Sprung zu ${clockText(until)} … ${Math.floor(100 * now / until)} %` : "";
    this.showState();
  }

  takeOverNow() {
    const module = this.module;
    if (!module) return;
    const now = module._zw_machine_now();
    module._zw_take_over();
    this.handedOver(`Sie spielen selbst weiter, ab ${clockText(now)} der Wiedergabe`);
    document.getElementById("canvas").focus();
  }
}
