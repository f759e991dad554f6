// The page's tools in the bar "Werkzeuge", outside the picture: a screenshot, a
// recording and a clip of the session, a recording played into a fresh run, and the
// keys. Each goes through the program: its recorder keeps every run from its start
// (a few bytes a key), a clip is that recording replayed by a headless run with the
// program's own clip writer in a worker (no cost while playing), a screenshot is the
// program's own PNG file.
"use strict";
(() => {
  const recording = "/session/zwirbel.zws";
  const largestScript = 64 * 1024 * 1024;  // a script is held whole in the page's memory
  let module = null;           // the run now shown
  let running = false;         // whether it still runs (its picture can be taken)
  let runEnded = () => {};     // called when it ends
  let recordingArmed = false;  // "Aufnahme" pressed: the recording is offered when it stops

  // The bar: real buttons, each with a German name that says what it does.
  const bar = document.getElementById("tools") || (() => {
    const nav = document.createElement("nav");
    nav.id = "tools";
    nav.setAttribute("aria-label", "Werkzeuge");
    document.body.append(nav);
    return nav;
  })();
  const status = document.createElement("p");
  status.id = "tools-status";
  status.setAttribute("role", "status");
  function say(text) {
    status.textContent = text;
  }
  // Its name is its text, which may change, unless a label other than the text is given.
  function button(id, text, label, action) {
    const element = makeButton(id, text, label, action);
    bar.append(element);
    return element;
  }
  // A button of the page's own bars; its action leaves the keys to the game.
  function makeButton(id, text, label, action) {
    const element = document.createElement("button");
    element.type = "button";
    element.id = id;
    element.textContent = text;
    if (label !== text) element.setAttribute("aria-label", label);
    element.addEventListener("click", () => {
      element.blur();  // the keys stay the game's
      action();
    });
    return element;
  }
  const picker = document.createElement("input");
  picker.type = "file";
  picker.accept = ".zws,text/plain";
  picker.hidden = true;
  picker.addEventListener("change", () => {
    if (picker.files.length) play(picker.files[0]);
    picker.value = "";
  });

  function stamp() {
    const now = new Date(), two = n => String(n).padStart(2, "0");
    return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}_` +
           `${two(now.getHours())}-${two(now.getMinutes())}-${two(now.getSeconds())}`;
  }
  function offer(bytes, name, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }
  // Why a tool failed: short storage said as such, anything else as it came.
  const why = error => error instanceof RangeError || /memory|allocation|ENOSPC/i.test(String(error && error.message))
    ? "zu wenig Speicher" : String(error && error.message || error);

  // The picture now, as the program writes it.
  function screenshot() {
    if (!running) return say("Zwirbel läuft nicht: kein Bildschirmfoto");
    let file;
    try {
      const path = module.UTF8ToString(module._zw_take_screenshot());
      if (!path) return say("Das Bildschirmfoto ist nicht zu schreiben (" + lastError() + ")");
      // Kept, as in the window's pictures folder, so that the next one gets a name of its
      // own, the name the recording's `screenshot` line gives it.
      file = module.FS.readFile(path);
      offer(file, path.replace(/^.*\//, ""), "image/png");
      say("");
    } catch (error) {
      say("Das Bildschirmfoto ist nicht zu schreiben: " + why(error));
    }
  }

  // The session from its start, as the recorder has kept it so far.
  function recordingSoFar() {
    return module.FS.readFile(recording);
  }
  function toggleRecording() {
    if (!module) return say("Zwirbel läuft nicht: keine Aufnahme");
    if (!recordingArmed) {
      recordingArmed = true;
      record.textContent = "Aufnahme beenden";
      say("Die Aufnahme läuft (seit dem Start); noch einmal drücken beendet sie");
      return;
    }
    stopRecording();
  }
  // Offered, the recording stops; when it cannot be, it stays on to be tried again.
  function stopRecording() {
    try {
      offer(recordingSoFar(), `zwirbel-${stamp()}.zws`, "text/plain");
    } catch (error) {
      say("Die Aufnahme ist nicht anzubieten (" + why(error) + "); sie bleibt, noch einmal drücken");
      return;
    }
    recordingArmed = false;
    record.textContent = "Aufnahme";
    say("");
  }

  // The session so far as an animated GIF: its recording replayed as it was recorded
  // (the program reads how from the recording's first lines) into the program's clip
  // writer, by a headless run in a worker, so that the game goes on at its pace while
  // the clip is made (the longer the session, the longer that takes); while the run
  // goes on, the replay is closed just after the run's machine time now (else it would
  // play on; drawing costs no machine time, so what the run shows now is due by then).
  async function clip() {
    if (!module) return say("Zwirbel läuft nicht: kein Clip");
    say("Der Clip wird erstellt …");
    try {
      let script = recordingSoFar();
      if (running) {
        const closing = `wait ${Math.max(0, module._zw_machine_now() - module._zw_recorded_until()) + 1}\nclose\n`;
        const recorded = script, tail = new TextEncoder().encode(closing);
        script = new Uint8Array(recorded.length + tail.length);
        script.set(recorded);
        script.set(tail, recorded.length);
      }
      const { bytes: gif, errors } = await runZwirbelInWorker(
        ["--headless", "--replay", "/session/run.zws", "--clip", "/session/clip.gif"],
        { "/session/run.zws": script }, "/session/clip.gif");
      const lost = errors.find(text => /clip .*cannot be written/.test(text));
      if (lost) throw new Error(lost);
      offer(gif, `zwirbel-${stamp()}.gif`, "image/gif");
      say("");
    } catch (error) {
      say("Der Clip ist nicht zu schreiben: " + why(error));
    }
  }

  // Why the program would refuse `bytes` as a script, in German ("" when it would not):
  // the run now shown checks it, as a run starting with it would, so that a wrong file
  // leaves that run as it was.
  function refusalOf(bytes) {
    const path = "/session/checked.zws";  // where the program looks
    module.FS.writeFile(path, bytes);
    const error = module.UTF8ToString(module._zw_check_script());
    module.FS.unlink(path);
    if (!error) return "";
    // "PATH:LINE: reason", or "PATH: reason" for the file as a whole.
    const where = error.slice(path.length + 1), colon = where.indexOf(": ");
    const line = Number(where.slice(0, colon)), reason = where.slice(colon + 2);
    if (!(line >= 1)) return `nicht zu lesen (${where.trim()})`;
    const german = { "the line holds a NUL byte": "enthält ein NUL-Byte",
                     "the line is not valid UTF-8": "ist kein gültiges UTF-8",
                     "the line is longer than 64 KiB": "ist länger als 64 KiB" }[reason];
    return `Zeile ${line} ` + (german || `ist keine Zeile, die Zwirbel kennt (${reason})`);
  }

  // A recording from the device, played into a fresh run in real time.
  async function play(file) {
    if (file.size > largestScript) {
      return say(`Die Datei ${file.name} ist zu groß (${(file.size / 1048576).toFixed(1)} MB; ` +
                 `höchstens ${largestScript / 1048576} MB)`);
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return say(`Die Datei ${file.name} ist nicht zu lesen: ` + why(error));
    }
    const checked = running;  // by the run now shown, so the fresh run does not check it again
    if (checked) {
      let refusal;
      try {
        refusal = refusalOf(bytes);
      } catch (error) {
        return say(`Die Datei ${file.name} ist nicht zu prüfen: ` + why(error));
      }
      if (refusal) return say(`${file.name} ist kein Zwirbel-Skript: ${refusal}`);
    }
    say("");
    await playInFreshRun({ name: file.name, bytes, checked });
  }

  // The script ({ name, bytes }) played into a fresh run; the run now shown ends
  // first, as if its window were closed.
  async function playInFreshRun(script) {
    if (running) {
      await new Promise(done => {
        runEnded = done;
        module._zw_close_run();
      });
    }
    globalThis.zwirbelStart(script);
  }

  button("screenshot", "Bildschirmfoto", "Bildschirmfoto", screenshot);
  const record = button("record", "Aufnahme", "Aufnahme", toggleRecording);
  button("play", "Abspielen...", "Abspielen", () => picker.click());
  button("clip", "Clip", "Clip", clip);
  const help = document.createElement("dialog");
  help.id = "keys";
  help.setAttribute("aria-label", "Tasten");
  help.innerHTML = `<h2>Tasten</h2>
<table>
<tbody class="touch-row"><tr><th scope="row">Berühren</th><td>ein Tippen auf das Bild ist ein Mausklick, Ziehen führt den Zeiger; wo das Spiel auf eine Taste wartet (Logo, Meldung, verlorenes Leben), geht es weiter wie mit Eingabe; beim Namen holt es die Tastatur; das Steuerkreuz, Enter, Ende (F10) und die Tastatur neben oder unter dem Bild</td></tr></tbody>
<tbody>
<tr><th scope="row">Pfeiltasten, Ziffernblock 7 8 9 / 4 6 / 1 2 3</th><td>die Schlange in acht Richtungen lenken</td></tr>
<tr><th scope="row">Eingabe</th><td>weiter nach einer Meldung; den Namen abschließen</td></tr>
<tr><th scope="row">F10</th><td>ein Spiel beenden</td></tr>
<tr><th scope="row">Maus</th><td>die Menüs</td></tr>
<tr><th scope="row">Strg+Pause</th><td>Strg-Untbr: Zwirbel endet</td></tr>
<tr><th scope="row">Druck</th><td>Bildschirmfoto</td></tr>
<tr><th scope="row">Gamepad</th><td>Steuerkreuz und linker Stick lenken, der rechte Stick führt den Zeiger,
A und B sind die linke und die rechte Maustaste, Start ist Eingabe, Back ist F10</td></tr>
</tbody>
</table>
<p>Im Fenster des Programms (unter Linux) speichert auch F12 ein Bildschirmfoto, wo der
Desktop die Druck-Taste für sein eigenes Werkzeug nimmt; im Browser bleibt F12 dem Browser.</p>
<p>Aufnahme nimmt das Spiel seit seinem Start auf; Clip gibt es bis jetzt als GIF;
Abspielen spielt eine Aufnahme (.zws, auch auf die Seite gezogen) in einen neuen Start;
Teilen gibt einen Link, der das Spiel bis jetzt in jedem Browser abspielt.</p>
<p>Bei einer Wiedergabe hält die Leertaste an und lässt weiterlaufen, 1, 2, 4 und 8 setzen
die Geschwindigkeit; „Selbst weiterspielen“ gibt das Spiel ab dieser Stelle Ihnen.</p>
<form method="dialog"><button aria-label="Schließen">Schließen</button></form>`;
  // The game stands still while the help is open; a tap or click beside it closes it.
  button("help", "Tasten", "Tasten", () => {
    help.showModal();
    help.scrollTop = 0;  // showModal scrolls to the close button, the first control, at the end
    if (running) module._zw_hold_machine(1);
  });
  help.addEventListener("close", () => {
    if (running) module._zw_hold_machine(0);
  });
  help.addEventListener("click", event => {
    const box = help.getBoundingClientRect();
    const inside = event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top &&
                   event.clientY < box.bottom;
    if (!inside) help.close();
  });
  bar.append(picker, status);
  document.body.append(help);

  // A recording dropped on the page plays as one opened.
  addEventListener("dragover", event => event.preventDefault());
  addEventListener("drop", event => {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) play(file);
  });

  // The program's last word on stderr, for a tool that failed.
  let errors = [];
  const lastError = () => (errors[errors.length - 1] || "").replace(/^zwirbel: /, "");

  // Each run of the page keeps its recording from the start.
  globalThis.zwirbelTools = {
    // For "Teilen" (share.js): the session so far, null without a run; offer and say.
    recording: () => module && recordingSoFar(),
    offer,
    say,
    makeButton,
    // For a share link pasted into the page (share.js).
    playInFreshRun,
    prepare(options) {
      module = null;
      running = false;
      errors = [];
      options.arguments = ["--record", recording, ...options.arguments];
      const printErr = options.printErr, onEnded = options.onEnded;
      options.printErr = text => {
        errors.push(text);
        if (/^zwirbel: recording .*cannot be written/.test(text)) {
          say("Die Aufnahme ist nicht weiter zu schreiben (zu wenig Speicher); was sie bis hier hat, bleibt");
        }
        printErr(text);
      };
      options.preRun = [run => {
        run.FS.mkdir("/session");
        module = run;
      }, ...(options.preRun || [])];
      // The program starts right after, before any event of the page.
      options.onRuntimeInitialized = () => {
        running = true;
      };
      options.onEnded = code => {
        running = false;
        if (recordingArmed) stopRecording();
        onEnded(code);
        runEnded();
        runEnded = () => {};
      };
    },
  };

  // While the help is open the keys are its own (Esc closes it), not the game's;
  // PrintScreen, as in the window, takes a screenshot that the program never sees.
  addEventListener("keydown", event => {
    if (help.open) {
      event.stopImmediatePropagation();
      if (event.code === "Escape") {
        event.preventDefault();
        help.close();
      }
      return;
    }
    if (event.code !== "PrintScreen") return;
    event.preventDefault();
    event.stopImmediatePropagation();
    screenshot();
  }, true);

})();
