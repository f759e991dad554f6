// Figures of the web page in Debian's chromium: the site's size, the time from
// loading the page to the logo, and the page's CPU in an idle main menu, in a game
// on the fastest difficulty (the picture filling the page, and reduced to a lying
// phone's 520 x 390) and idle with a gamepad connected (the browser's own
// task time); the steps a second of a level on "Höllisch schwer" and "Normal",
// in chromium and firefox-esr; and a first visit over a slow link (1.6 Mbit/s, each
// response 150 ms late, from a server that compresses as a static host does): the
// bytes sent until the service worker has kept the site, the time to the version text.
//   node bench/web_bench.mjs SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { clickPixel, connectGamepad, cpuShare, expectPicture, headlessPictures, openPage, sleep, startBrowser,
         startRun } from "../tests/web/page_driver.mjs";
import { Difficulties, stepsASecond } from "../tests/web/pace.mjs";
import { firstVisit } from "../tests/web/site_server.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("web benchmarks", "bench/web_bench.mjs", 5);
const pictures = headlessPictures(zwirbel, join(dirname(fileURLToPath(import.meta.url)), "web_game.zws"),
                                  join(workDir, "expected"));
const expectPictureOf = (page, name, pollMs) => expectPicture(page, pictures(name), name, workDir, pollMs);
const median = values => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The site: every file, as served and as gzip would send it.
const files = [];
const walk = dir => readdirSync(dir, { withFileTypes: true }).forEach(entry => {
  const path = join(dir, entry.name);
  if (entry.isDirectory()) walk(path); else files.push(path);
});
walk(siteDir);
const bytes = files.reduce((sum, file) => sum + statSync(file).size, 0);
const gzipped = files.reduce((sum, file) => sum + gzipSync(readFileSync(file), { level: 9 }).length, 0);
console.log(`site: ${files.length} files, ${(bytes / 1e6).toFixed(2)} MB (${(gzipped / 1e6).toFixed(2)} MB gzipped)`);

const browser = await startBrowser(nodeDir, siteDir);
const { site } = browser;

const visits = [];
for (let run = 0; run < 3; ++run) visits.push(await firstVisit(browser, siteDir, { delayMs: 150, bitsPerSecond: 1.6e6 }));
const sentBytes = visit => [...visit.sent.values()].reduce((sum, { bytes }) => sum + bytes, 0);
console.log(`a first visit at 1.6 Mbit/s, 150 ms a response: ${visits.map(visit => (sentBytes(visit) / 1e3).toFixed(0))
  .join(", ")} KB sent; the version text after ${visits.map(visit => (visit.msToVersionText / 1e3).toFixed(2)).join(", ")} s`);

// Loading the page to the logo, five times, each in a fresh context (nothing cached).
const loads = [];
for (let run = 0; run < 5; ++run) {
  const started = Date.now();
  const page = await openPage(browser, site, { fresh: true });
  await expectPictureOf(page, "logo", 5);
  loads.push(Date.now() - started);
  await page.close();
}
console.log(`page load to the logo (after the program's 1 s of start-up text): median ${median(loads)} ms` +
            ` of ${loads.join(", ")} ms`);

// A new page, from the logo to the main menu.
async function inMainMenu() {
  const page = await openPage(browser, site);
  await expectPictureOf(page, "logo");
  await page.press("Enter");
  await sleep(500);
  await page.typeText("Bench");
  await page.press("Enter");
  await expectPictureOf(page, "main-menu");
  return page;
}
const page = await inMainMenu();
console.log(`idle main menu, 10 s: ${(100 * await cpuShare(page, 10)).toFixed(2)}% of a core`);

// "Höllisch schwer" from the main menu: right, down, left; 99 steps of 20 ms win
// the first level, in the page at `viewport` if one is given.
async function fastestGameShare(page, viewport = null) {
  await clickPixel(page, 320, 135);
  await sleep(500);
  await clickPixel(page, 320, 295);
  await expectPictureOf(page, "fastest-game");
  if (viewport) await page.setViewport(viewport);
  await page.press("ArrowRight");
  const [share] = await Promise.all([cpuShare(page, 1.9), (async () => {
    await sleep(990);
    await page.press("ArrowDown");
    await sleep(400);
    await page.press("ArrowLeft");
  })()]);
  return share;
}
console.log(`a game on "Höllisch schwer" (50 steps a second), 1.9 s: ` +
            `${(100 * await fastestGameShare(page)).toFixed(2)}% of a core`);
// The same with the picture smaller than the screen (a phone lying, 520 x 390), reduced by the page.
const smallShare = await fastestGameShare(await inMainMenu(), { width: 844, height: 390, deviceScaleFactor: 1 });
console.log(`the same, the picture reduced to 520 x 390: ${(100 * smallShare).toFixed(2)}% of a core`);

// A gamepad is polled while it is connected.
const padPage = await openPage(browser, site);
await expectPictureOf(padPage, "logo");
await connectGamepad(padPage, "Bench");
console.log(`idle at the logo with a gamepad connected, 10 s: ${(100 * await cpuShare(padPage, 10)).toFixed(2)}% of a core`);

// The pace: three levels in each browser on each difficulty.
const pacePictures = headlessPictures(zwirbel, join(dirname(fileURLToPath(import.meta.url)), "../tests/web/play_true.zws"),
                                      join(workDir, "pace"));
const firefox = await startBrowser(nodeDir, siteDir, {}, { engine: "firefox" });
for (const [name, engine] of [["chromium", browser], ["firefox-esr", firefox]]) {
  for (const [difficulty, { pauseMs }] of Object.entries(Difficulties)) {
    const runs = [];
    for (let run = 0; run < 3; ++run) runs.push(await stepsASecond(engine, difficulty, pacePictures, workDir));
    console.log(`${name}, a level on "${difficulty}" (${1000 / pauseMs} steps a second): ` +
                `${runs.map(perSecond => perSecond.toFixed(2)).join(", ")} steps a second`);
  }
}
await firefox.close();
await browser.close();
