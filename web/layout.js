// The picture and the page around it: the screen fills the space the page leaves
// it at 4:3, as the window's --fit does, with sharp pixels (enlarged by whole
// factors, then scaled smoothly, so that only the edges between pixels blend);
// ?scale=N forces whole factors instead (the largest that fits, where N does not). "Vollbild" puts the page in full screen,
// where a screen wake lock keeps the display on while the program runs.

// The size of the largest 4:3 rectangle in an output of width x height pixels,
// rounded to the nearest pixel.
export function pictureArea(width, height) {
  return width * 3 <= height * 4 ? { width, height: Math.floor((width * 3 + 2) / 4) }
                                 : { width: Math.floor((height * 4 + 1) / 3), height };
}

// The smallest whole factors per axis that enlarge the screen to the area (in device
// pixels), so that the smooth scale after them only shrinks, blending at most one
// pixel at each edge.
export function wholeFactorsBefore(area, screenWidth, screenHeight) {
  return [Math.max(1, Math.ceil(area.width / screenWidth)), Math.max(1, Math.ceil(area.height / screenHeight))];
}

// Keeps `shown` (the canvas the player sees) showing `screen` (the program's canvas,
// its pixels exact) within `space`; `screen` lies over it, transparent, for the pointer.
// tell(text) puts a line in the page.
export class Picture {
  constructor(space, screen, shown, forcedScale, tell) {
    this.space = space;
    this.screen = screen;
    this.shown = shown;
    this.forcedScale = forcedScale;
    this.tell = tell;
    this.scaleToldFor = "";  // the screen size a line last said ?scale= does not fit
    this.factors = [1, 1];
    // Opaque, and drawn without waiting for the page: the compositor copies less. In
    // memory, as the screen is, so that drawing never waits for the graphics processor,
    // and so that WebKit shrinks it with a filter that takes in every pixel (one on the
    // graphics processor it shrinks by whole lines of pixels: thin strokes come and go).
    this.context = shown.getContext("2d", { alpha: false, desynchronized: true, willReadFrequently: true });
    new ResizeObserver(() => this.fit()).observe(space);
    addEventListener("resize", () => this.fit());  // a new device pixel ratio
    this.fit();
  }

  // In whole CSS pixels, which are whole device pixels: a picture between them
  // would be blended all over.
  fit() {
    const ratio = devicePixelRatio || 1;
    const { width, height } = this.screen;
    const space = this.space.getBoundingClientRect();
    let size;
    if (this.forcedScale) {
      const scale = this.scaleThatFits(space, ratio);
      size = { width: Math.round(width * scale / ratio), height: Math.round(height * scale / ratio) };
      this.factors = [scale, scale];
    } else {
      size = pictureArea(Math.floor(space.width), Math.floor(space.height));
      this.factors = wholeFactorsBefore({ width: Math.round(size.width * ratio), height: Math.round(size.height * ratio) },
                                        width, height);
    }
    // Centred in the space.
    const left = Math.round(space.left + (space.width - size.width) / 2);
    const top = Math.round(space.top + (space.height - size.height) / 2);
    Object.assign(this.shown.style, { left: left + "px", top: top + "px", width: size.width + "px", height: size.height + "px" });
    // The program's canvas at its own size, stretched over the picture by the
    // compositor: painting it costs nothing then.
    Object.assign(this.screen.style, { left: left + "px", top: top + "px", width: width + "px", height: height + "px",
                                       transform: `scale(${size.width / width}, ${size.height / height})` });
    this.shown.width = width * this.factors[0];
    this.shown.height = height * this.factors[1];
    this.show(0, 0, width, height);
  }

  // ?scale=N, or the largest whole factor below it whose picture the space holds (1 at
  // least); a line says so once for each screen size (the program's text mode and
  // graphics differ; the line itself takes space, which must not make it come again).
  scaleThatFits(space, ratio) {
    const { width, height } = this.screen;
    const fits = scale => Math.round(width * scale / ratio) <= Math.floor(space.width) &&
                          Math.round(height * scale / ratio) <= Math.floor(space.height);
    let scale = this.forcedScale;
    while (scale > 1 && !fits(scale)) --scale;
    if (scale < this.forcedScale && this.scaleToldFor !== `${width}x${height}`) {
      this.scaleToldFor = `${width}x${height}`;
      this.tell(`scale=${this.forcedScale} passt nicht auf die Seite: das Bild wird ${scale}fach gezeigt, ` +
                "so groß, wie es passt");
    }
    return scale;
  }

  // The rectangle [left, left + columns) x [top, top + rows) of the screen has changed.
  show(left, top, columns, rows) {
    const [fx, fy] = this.factors;
    this.context.imageSmoothingEnabled = false;
    this.context.drawImage(this.screen, left, top, columns, rows, left * fx, top * fy, columns * fx, rows * fy);
  }
}

// "Vollbild" and, while in full screen and the program runs, a screen wake lock
// where the browser has one. tell(text) puts a line in the page.
export class FullScreen {
  constructor(button, tell) {
    this.running = false;
    this.lock = null;  // null, "asked" or the lock
    if (!document.fullscreenEnabled) {
      // An iPhone has no full screen for a page: there, an app from the home screen
      // has the whole screen, without the browser's bars.
      button.hidden = true;
      if (!matchMedia("(display-mode: standalone)").matches && !navigator.standalone) {
        tell("Vollbild: im Teilen-Menü „Zum Home-Bildschirm“ wählen und Zwirbel von dort starten.");
      }
      return;
    }
    button.addEventListener("click", () => {
      const done = document.fullscreenElement ? document.exitFullscreen()
                                              : document.documentElement.requestFullscreen({ navigationUI: "hide" });
      done.catch(() => tell("Vollbild ist hier nicht möglich."));
    });
    document.addEventListener("fullscreenchange", () => {
      button.setAttribute("aria-pressed", String(!!document.fullscreenElement));
      this.keepAwake();
    });
    // The browser lets the lock go while the page is hidden.
    document.addEventListener("visibilitychange", () => this.keepAwake());
  }

  // Whether the program runs (a wake lock is kept only while it does).
  setRunning(running) {
    this.running = running;
    this.keepAwake();
  }

  async keepAwake() {
    const wanted = this.running && !!document.fullscreenElement && document.visibilityState === "visible";
    if (!("wakeLock" in navigator) || wanted === (this.lock !== null)) return;
    const held = this.lock;
    this.lock = wanted ? "asked" : null;
    if (!wanted) {
      if (held !== "asked") await held.release();  // an asked one goes when it comes
      return;
    }
    try {
      const lock = await navigator.wakeLock.request("screen");
      if (this.lock !== "asked") {
        await lock.release();  // no longer wanted
        return;
      }
      this.lock = lock;
      lock.addEventListener("release", () => {
        if (this.lock === lock) this.lock = null;
      });
    } catch {
      if (this.lock === "asked") this.lock = null;  // refused (a power saver): the display may go dark
    }
  }
}
