// The page's pace, from the frames the program puts on its canvas: used by the
// page's checks and the web benchmark.
import { clickPixel, openPage, walkFromLogo } from "./page_driver.mjs";

// Run in the page (page.evaluate) once it has loaded (the program looks the canvas's methods up as it
// draws): each frame the program puts on its canvas, with
// its time, from arm(code) on, which presses the first key; the keys of `plan` are
// pressed at their frames, as the program shows them, whatever the page's pace.
export function countFrames(plan) {
  globalThis.frameTimes = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (!globalThis.armed || this.canvas.id !== "canvas") return;
    frameTimes.push(performance.now());
    const code = plan[frameTimes.length];
    if (code) Promise.resolve().then(() => dispatchEvent(new KeyboardEvent("keydown", { code, key: code })));
  };
  globalThis.arm = code => {
    globalThis.armed = true;
    dispatchEvent(new KeyboardEvent("keydown", { code, key: code }));
  };
}

// Run in the page: the longest gap between its frames (requestAnimationFrame) from now
// on, in milliseconds, as frameWatch.longestGap, until frameWatch.done is set.
export function watchFrames() {
  const watch = globalThis.frameWatch = { longestGap: 0, from: performance.now(), done: false };
  let last = watch.from;
  requestAnimationFrame(function frame(now) {
    watch.longestGap = Math.max(watch.longestGap, now - last);
    last = now;
    if (!watch.done) requestAnimationFrame(frame);
  });
}

// The pointer moved `moves` times between two corners of the picture, each move made
// once the program has shown the one before (its frame on the canvas), so that each
// is a line of the recording and a new picture of the clip: a long session's replay,
// in a few seconds.
export const pointerToAndFro = (page, moves) => page.evaluate(moves => new Promise(done => {
  const canvas = document.getElementById("canvas"), box = canvas.getBoundingClientRect();
  const context = CanvasRenderingContext2D.prototype, put = context.putImageData;
  let left = moves;
  const move = () => canvas.dispatchEvent(new MouseEvent("mousemove", {
    bubbles: true, clientX: box.left + (left % 2 ? box.width - 1 : 1), clientY: box.top + (left % 2 ? box.height - 1 : 1) }));
  context.putImageData = function (...args) {
    put.apply(this, args);
    if (this.canvas !== canvas) return;
    if (--left > 0) return Promise.resolve().then(move);
    context.putImageData = put;
    done();
  };
  move();
}), moves);

// Run in the page: when the clip is asked for ("Clip" clicked) and offered (its GIF's
// address made), as clipAsked and clipOffered.
export function timeClip() {
  document.getElementById("clip").addEventListener("click", () => { globalThis.clipAsked = performance.now(); }, true);
  const offer = URL.createObjectURL;
  URL.createObjectURL = blob => {
    if (blob.type === "image/gif") globalThis.clipOffered = performance.now();
    return offer(blob);
  };
}

// The longest wait between the program's frames (their `times`) while a clip was made:
// from the last frame before it was asked for to its offer itself, since the offer's
// download (in WebKit the driver's stand-in, which reads the GIF on the page's thread)
// is not the clip's making.
export function longestStepWhileClipped(times, asked, offered) {
  const steps = [times.filter(time => time <= asked).at(-1), ...times.filter(time => time > asked && time <= offered),
                 offered];
  return Math.max(...steps.slice(1).map((time, i) => time - steps[i]));
}

// The difficulties by their buttons' places in the difficulty menu and their pauses.
export const Difficulties = { "Höllisch schwer": { y: 295, pauseMs: 20 }, "Normal": { y: 215, pauseMs: 50 } };
export const Easiest = { y: 135, pauseMs: 200 };

// The steps a second of the first level on `difficulty` in a new page of `browser`
// (page_driver.mjs), walked to with the pictures of tests/web/play_true.zws: 55 steps
// right, 20 down, 24 left, the 99th winning it; counted between the level's first and
// last step. The page's CPU slowed `cpuSlowdown` times (see openPage); the walk in a
// large page, where the pointer lands on the pixels the headless run's clicks do, the
// game at `viewport` where given.
export async function stepsASecond(browser, difficulty, pictures, keepDir, { cpuSlowdown, viewport } = {}) {
  const page = await atLevel(browser, difficulty, pictures, keepDir, { cpuSlowdown, viewport });
  const perSecond = await playLevel(page);
  await page.close();
  return perSecond;
}

// The new page of stepsASecond, at the level's start: the snake waits for its first key.
export async function atLevel(browser, difficulty, pictures, keepDir, { cpuSlowdown, viewport } = {}) {
  const page = await openPage(browser, browser.site, { cpuSlowdown });
  await page.evaluate(countFrames, { 55: "ArrowDown", 75: "ArrowLeft" });
  await walkFromLogo(page, pictures, keepDir, { name: "Tempo" });
  await clickPixel(page, 320, Difficulties[difficulty].y);
  if (viewport) await page.setViewport(viewport);
  // The play screen drawn.
  await page.waitFor(() => document.getElementById("canvas").height === 480);
  await page.evaluate(() => new Promise(done => setTimeout(done, 300)));
  return page;
}

// The level played in a page of atLevel; its steps a second.
export async function playLevel(page) {
  await page.evaluate(() => arm("ArrowRight"));
  await page.waitFor(() => frameTimes.length >= 99, { timeout: 30000 });
  const times = await page.evaluate(() => frameTimes.slice(1, 98));
  return (times.length - 1) * 1000 / (times[times.length - 1] - times[0]);
}
