// The page's controls for touch screens: beside or below the picture, never over
// it, an eight-way pad (the keypad's directions), Enter, F10 and "Tastatur", which
// brings up the device's own keyboard; its text (input and composition events,
// not only keydown) reaches the program as key presses. They show once the device
// has a touch screen, or the player touches the page.
//
// The program is reached through `program` (see attach): press(code) presses the
// key of a KeyboardEvent code, type(character) types one character and says
// whether the game has it.

// Shows the controls (a class on the root) from the first sign of a touch screen on.
export function showControlsOnTouch(root) {
  const show = () => root.classList.add("touch");
  if (navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches) show();
  addEventListener("touchstart", show, { capture: true, once: true, passive: true });
}

export class TouchControls {
  // keys: the buttons that press a key (data-code), keyboard: "Tastatur", typing:
  // the text field the device's keyboard types into; tell(text) puts a line in the page.
  constructor(keys, keyboard, typing, tell) {
    this.program = null;
    this.typing = typing;
    this.tell = tell;
    this.composed = [];  // the composition so far: [character, whether the game took it]
    for (const button of keys) {
      holdable(button, () => this.program?.press(button.dataset.code));
    }
    // The device's keyboard comes up only on a focus the player's touch gives, which
    // is where the touch ends.
    holdable(keyboard, null, () => {
      if (document.activeElement === typing) typing.blur(); else typing.focus({ preventScroll: true });
    });
    this.listenToTyping();
  }

  attach(program) { this.program = program; }
  // The program waits for text: the device's keyboard comes up (inside a touch's event).
  bringUpKeyboard() { this.typing.focus({ preventScroll: true }); }
  // It no longer does: the keyboard goes, if it is up.
  putAwayKeyboard() { this.typing.blur(); }
  detach() {
    this.program = null;
    this.typing.blur();
  }

  listenToTyping() {
    const typing = this.typing;
    // One character is always there, so that Backspace has something to take.
    const reset = () => {
      typing.value = " ";
      typing.setSelectionRange(1, 1);
    };
    reset();
    // Key events a device keyboard sends along with its text carry no key code; the
    // text events below stand for them, except Enter and Backspace that come as keys.
    addEventListener("keydown", event => {
      if (event.target !== typing || event.code !== "" || event.isComposing) return;
      event.stopImmediatePropagation();
      if (event.key === "Enter" || event.key === "Backspace") {
        event.preventDefault();
        this.program?.press(event.key);
      }
    }, { capture: true });
    typing.addEventListener("input", event => {
      if (event.isComposing || /Composition/.test(event.inputType)) return;
      if (event.inputType === "deleteContentBackward") this.program?.press("Backspace");
      else if (event.data) this.type(event.data);
      reset();
    });
    typing.addEventListener("compositionstart", () => { this.composed = []; });
    typing.addEventListener("compositionupdate", event => this.compose(event.data || ""));
    typing.addEventListener("compositionend", event => {
      this.compose(event.data || "");
      this.composed = [];
      reset();
    });
  }

  // Brings the program's copy of the composition to `text`: takes back what
  // changed and types the rest.
  compose(text) {
    const now = [...text];
    let same = 0;
    while (same < now.length && same < this.composed.length && this.composed[same][0] === now[same]) ++same;
    for (const [, taken] of this.composed.splice(same).reverse()) {
      if (taken) this.program?.press("Backspace");
    }
    for (const character of now.slice(same)) this.composed.push([character, this.typeCharacter(character)]);
  }

  type(text) {
    for (const character of text) this.typeCharacter(character);
  }

  typeCharacter(character) {
    if (!this.program) return false;
    if (this.program.type(character.codePointAt(0))) return true;
    this.tell(`Das Zeichen „${character}“ gibt es im Spiel nicht.`);
    return false;
  }
}

// A control that acts when pressed (down) and, or, when let go inside it (up),
// shows while it is held, and neither takes the focus nor scrolls, zooms or selects.
// A click without a pointer (the keyboard, a screen reader) does both.
function holdable(button, down, up) {
  const release = () => button.classList.remove("pressed");
  button.addEventListener("pointerdown", event => {
    event.preventDefault();
    button.setPointerCapture?.(event.pointerId);
    button.classList.add("pressed");
    down?.();
  });
  button.addEventListener("pointerup", event => {
    release();
    const box = button.getBoundingClientRect();
    if (event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top &&
        event.clientY < box.bottom) up?.();
  });
  button.addEventListener("pointercancel", release);
  // No mouse events and no click follow a touch, so the focus stays where it is.
  button.addEventListener("touchstart", event => event.preventDefault(), { passive: false });
  button.addEventListener("mousedown", event => event.preventDefault());
  button.addEventListener("click", event => {
    if (event.detail !== 0) return;  // a pointer's click: done at pointerdown and up
    down?.();
    up?.();
  });
}
