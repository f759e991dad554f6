// The page around the picture on a phone, upright (390 x 844) and lying (844 x 390),
// with a touch screen and without: during a game, a notice, the recording's state and
// "Teilen" with its link field leave the picture where it is, at its size; the link
// field goes on the next key. Lying the picture has the page's whole height; upright
// the pad keys are large, and turning the phone is suggested once, in a line that goes
// by itself.
//   node layout_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, clickPixel, connectGamepad, expectPicture, headlessPictures, lacks, Lying, openPage, startBrowser,
         startRun, Upright, walkFromLogo } from "./page_driver.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("layout tests", "tests/web/layout_test.mjs", 8);
const here = dirname(fileURLToPath(import.meta.url));
rmSync(workDir, { recursive: true, force: true });
const pictures = headlessPictures(zwirbel, join(here, "lost_life.zws"), join(workDir, "expected"));
const touchScreen = lacks("touch") ? null : await startBrowser(nodeDir, siteDir, {}, { touch: true });
const desktop = await startBrowser(nodeDir, siteDir);
const { site } = desktop;
const { check, finish } = checks("layout tests");
const expectPictureOf = (page, name) => expectPicture(page, pictures(name), name, workDir);


// The canvas's box once the page has laid itself out again (two frames on).
const canvasBox = page => page.evaluate(async () => {
  for (let frame = 0; frame < 2; ++frame) await new Promise(done => requestAnimationFrame(done));
  const { left, top, width, height } = document.getElementById("canvas").getBoundingClientRect();
  return JSON.stringify({ left, top, width, height });
});
const shown = (page, selector) => page.$eval(selector, element => element.getBoundingClientRect().height > 0);

// A tool of the bar, through "Werkzeuge" where the tools are folded into it.
async function useTool(page, id) {
  if (await shown(page, "#tools-menu")) await page.click("#tools-menu");
  await page.click(`#${id}`);
}

// The game's first screen: the name, "Neues Spiel", "Normal"; the snake waits for
// its first arrow. Played in a large page (where the pointer lands on the pixels the
// headless run's clicks do), then the page at `viewport`.
async function startGame(page, viewport) {
  await walkFromLogo(page, pictures, workDir, { name: "Jo" });
  await clickPixel(page, 320, 215);
  await expectPictureOf(page, "game");
  await page.setViewport(viewport);
}

const cases = [["touch screen", touchScreen], ["desktop", desktop]].filter(([, browser]) => browser)
  .flatMap(([kind, browser]) => [[kind, browser, Upright], [kind, browser, Lying]]);
for (const [kind, browser, viewport] of cases) {
  const where = `${kind}, ${viewport.width} x ${viewport.height}`;
  await check(`${where}: a notice, the recording and Teilen during a game leave the picture as it was`, async () => {
    const page = await openPage(browser, site);
    await startGame(page, viewport);
    const before = await canvasBox(page);
    const unmoved = async what => {
      const now = await canvasBox(page);
      if (now !== before) throw new Error(`after ${what} the picture is at ${now}, before at ${before}`);
    };
    await connectGamepad(page, "Altes Pad", "");
    await page.waitFor(() => !document.getElementById("notice").hidden, { timeout: 5000 });
    await unmoved("a notice");
    await useTool(page, "record");
    await page.waitFor(() => /Aufnahme läuft/.test(document.getElementById("tools-status").textContent), { timeout: 5000 });
    await unmoved("the recording's start");
    await useTool(page, "share");
    await page.waitForSelector("#share-link:not([hidden])", { timeout: 20000 });
    await unmoved("Teilen");
    await page.press("Shift");
    await page.waitForSelector("#share-link[hidden]", { timeout: 5000 });
    await unmoved("the link field's going");
    writeFileSync(join(workDir, `game-${kind.replace(" ", "-")}-${viewport.width}x${viewport.height}.png`),
                  await page.screenshot());
    await page.close();
  });
}

await check("lying, the picture has the page's whole height, the tools beside it", async () => {
  for (const browser of [touchScreen, desktop].filter(Boolean)) {
    const page = await openPage(browser, site, { viewport: Lying });
    await expectPictureOf(page, "logo");
    const { height } = JSON.parse(await canvasBox(page));
    if (height !== Lying.height) throw new Error(`the picture is ${height} CSS pixels high of ${Lying.height}`);
    await page.close();
  }
});

await check("upright on a touch screen: large pad keys, \"Quer halten\" once, going by itself", async () => {
  const page = await openPage(touchScreen, site, { viewport: Upright, fresh: true });
  await expectPictureOf(page, "logo");
  const key = await page.$eval("#pad button", button => button.getBoundingClientRect().height);
  if (key < 64) throw new Error(`the pad's keys are ${key} CSS pixels high`);
  const line = await page.$eval("#turn", element => !element.hidden && element.textContent);
  if (line !== "Quer halten für ein größeres Bild") throw new Error(`the page says "${line}"`);
  await page.waitFor(() => document.getElementById("turn").hidden, { timeout: 15000 });
  await page.reload();
  await expectPictureOf(page, "logo");
  if (!await page.$eval("#turn", element => element.hidden)) throw new Error("the line comes again");
  await page.close();
}, ["touch"]);

// The score panel's digits as the player sees them (a screenshot) where the picture is
// smaller than the screen at a device pixel ratio of 1, against an area-averaged
// reduction of the headless picture: the mean difference of a colour channel over
// the digits' rows (screen rows 430 to 467). Shrunk by WebKit from a canvas on the
// graphics processor, the strokes of the digits come and go by whole lines, 9 or
// more apart; shrunk with a filter that takes in every pixel, under 6 in every engine.
const DigitsTolerance = 7;
function digitsDifference(page, screenshot, headless) {
  return page.evaluate(async (screenshot, headless) => {
    const pixels = async png => {
      const blob = await (await fetch("data:image/png;base64," + png)).blob();
      const picture = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      const scratch = new OffscreenCanvas(picture.width, picture.height).getContext("2d");
      scratch.drawImage(picture, 0, 0);
      return scratch.getImageData(0, 0, picture.width, picture.height);
    };
    const [shot, screen] = [await pixels(screenshot), await pixels(headless)];
    const box = document.getElementById("canvas").getBoundingClientRect();
    const [left, top, width, height] = [box.left, box.top, box.width, box.height].map(Math.round);
    const [xScale, yScale] = [screen.width / width, screen.height / height];
    // The share of screen pixel i in shown pixel j's span [j * scale, (j + 1) * scale).
    const overlap = (i, j, scale) => Math.max(0, Math.min(i + 1, (j + 1) * scale) - Math.max(i, j * scale));
    let difference = 0, count = 0;
    for (let y = Math.ceil(430 / yScale); y < Math.floor(468 / yScale); ++y) {
      for (let x = 0; x < width; ++x) {
        for (let channel = 0; channel < 3; ++channel) {
          let sum = 0;
          for (let v = Math.floor(y * yScale); v < (y + 1) * yScale; ++v) {
            for (let u = Math.floor(x * xScale); u < (x + 1) * xScale; ++u) {
              sum += overlap(u, x, xScale) * overlap(v, y, yScale) * screen.data[(v * screen.width + u) * 4 + channel];
            }
          }
          difference += Math.abs(shot.data[((top + y) * shot.width + left + x) * 4 + channel] - sum / (xScale * yScale));
          ++count;
        }
      }
    }
    return difference / count;
  }, screenshot, headless);
}

for (const viewport of [{ ...Upright, deviceScaleFactor: 1 }, { ...Lying, deviceScaleFactor: 1 }]) {
  await check(`${viewport.width} x ${viewport.height} at a pixel ratio of 1: the digits reduced as by averaging`, async () => {
    const page = await openPage(desktop, site);
    await startGame(page, viewport);
    // WebKit's window loses the focus as it is resized: the page's "angehalten" over
    // the picture goes, the picture under it is the same.
    await page.evaluate(() => { document.getElementById("stopped").hidden = true; });
    const { width, height } = JSON.parse(await canvasBox(page));
    if (width >= 640) throw new Error(`the picture is ${width} x ${height} CSS pixels, not smaller than the screen`);
    const difference = await digitsDifference(page, (await page.screenshot()).toString("base64"), pictures("game"));
    if (difference > DigitsTolerance) {
      const file = join(workDir, `digits-${page.engine}-${viewport.width}x${viewport.height}.png`);
      writeFileSync(file, await page.screenshot());
      throw new Error(`the digits differ from an averaged reduction by ${difference.toFixed(2)} a channel ` +
                      `(at most ${DigitsTolerance}) in a picture of ${width} x ${height} (shown: ${file})`);
    }
    await page.close();
  });
}

await touchScreen?.close();
await desktop.close();
finish();
