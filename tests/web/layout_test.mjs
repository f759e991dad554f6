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

await touchScreen?.close();
await desktop.close();
finish();
