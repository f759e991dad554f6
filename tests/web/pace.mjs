// The page's pace, from the frames the program puts on its canvas: used by the
// page's checks and the web benchmark.
import { clickPixel, expectPicture, openPage } from "./page_driver.mjs";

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

// From the logo to the difficulty menu; pictures(name) gives the headless machine's
// logo, name-entry, main-menu and difficulty (tests/web/play_true.zws).
export async function toDifficultyMenu(page, pictures, keepDir) {
  const expectPictureOf = name => expectPicture(page, pictures(name), name, keepDir);
  await expectPictureOf("logo");
  await page.press("Enter");
  await expectPictureOf("name-entry");
  await page.typeText("Tempo");
  await page.press("Enter");
  await expectPictureOf("main-menu");
  await clickPixel(page, 320, 135);
  await expectPictureOf("difficulty");
}

// The difficulties by their buttons' places in the difficulty menu and their pauses.
export const Difficulties = { "Höllisch schwer": { y: 295, pauseMs: 20 }, "Normal": { y: 215, pauseMs: 50 } };
export const Easiest = { y: 135, pauseMs: 200 };

// The steps a second of the first level on `difficulty` in a new page of `browser`
// (page_driver.mjs): 55 steps right, 20 down, 24 left, the 99th winning it; counted between the
// level's first and last step.
export async function stepsASecond(browser, difficulty, pictures, keepDir) {
  const page = await openPage(browser, browser.site);
  await page.evaluate(countFrames, { 55: "ArrowDown", 75: "ArrowLeft" });
  await toDifficultyMenu(page, pictures, keepDir);
  await clickPixel(page, 320, Difficulties[difficulty].y);
  // The play screen drawn, the snake waiting for its first key.
  await page.waitFor(() => document.getElementById("canvas").height === 480);
  await page.evaluate(() => new Promise(done => setTimeout(done, 300)));
  await page.evaluate(() => arm("ArrowRight"));
  await page.waitFor(() => frameTimes.length >= 99, { timeout: 30000 });
  const times = await page.evaluate(() => frameTimes.slice(1, 98));
  await page.close();
  return (times.length - 1) * 1000 / (times[times.length - 1] - times[0]);
}
