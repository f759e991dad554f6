// Figures of the web page in Debian's chromium: the site's size, the time from
// loading the page to the logo, and the page's CPU in an idle main menu, in a game
// on the fastest difficulty (the picture filling the page, and reduced to a lying
// phone's 520 x 390) and idle with a gamepad connected (the browser's own
// task time); the steps a second of a level on "Höllisch schwer" and "Normal",
// in chromium and firefox-esr; and a first visit over a slow link (1.6 Mbit/s, each
// response 150 ms late, from a server that compresses as a static host does): the
// bytes sent until the service worker has kept the site, the time to the version text,
// with other builds' sites (--beside=SITE_DIR, as often as wanted) visited in turns;
// and a slow phone in chromium (upright, the CPU slowed 4 and 6 times by DevTools, and
// not slowed beside them): the first visit, the page's load to the logo and the steps
// a second.
//   node bench/web_bench.mjs [--beside=SITE_DIR]... SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { readdirSync, readFileSync, statSync } from "node:fs";
import { loadavg } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { besideSites, clickPixel, connectGamepad, cpuShare, expectPicture, headlessPictures, openPage, sleep, startBrowser,
         startRun, Upright, walkFromLogo } from "../tests/web/page_driver.mjs";
import { Difficulties, stepsASecond } from "../tests/web/pace.mjs";
import { firstVisit } from "../tests/web/site_server.mjs";

const besides = besideSites();
const [siteDir, zwirbel, workDir, nodeDir] = startRun("web benchmarks", "bench/web_bench.mjs", 12);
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

const load = () => `load average ${loadavg().map(average => average.toFixed(1)).join(" ")}`;
const visits = new Map([siteDir, ...besides].map(dir => [dir, []]));
for (let run = 0; run < 3; ++run) {
  for (const [dir, ofDir] of visits) ofDir.push(await firstVisit(browser, dir, { delayMs: 150, bitsPerSecond: 1.6e6 }));
}
// The bytes sent in each visit, the files sent more than once, the times to the version text.
const sentBytes = visit => [...visit.sent.values()].reduce((sum, { bytes }) => sum + bytes, 0);
const twice = visit => [...visit.sent].filter(([, { full }]) => full > 1).map(([path]) => path);
const visitFigures = runs => `${runs.map(visit => (sentBytes(visit) / 1e3).toFixed(0)).join(", ")} KB sent` +
  `${runs.some(visit => twice(visit).length) ? ` (more than once: ${twice(runs[0]).join(" ")})` : ""}; ` +
  `the version text after ${runs.map(visit => (visit.msToVersionText / 1e3).toFixed(2)).join(", ")} s`;
for (const [dir, ofDir] of visits) {
  console.log(`a first visit at 1.6 Mbit/s, 150 ms a response${besides.length ? ` (${dir})` : ""}: ${visitFigures(ofDir)}`);
}
console.log(`  (${load()})`);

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
  await walkFromLogo(page, pictures, workDir, { name: "Bench", to: "main-menu" });
  return page;
}
const page = await inMainMenu();
console.log(`idle main menu, 10 s: ${(100 * await cpuShare(page, 10)).toFixed(2)}% of a core`);

// "Höllisch schwer" from the main menu: right, down, left; 99 steps of 20 ms win
// the first level, in the page at `viewport` if one is given.
async function fastestGameShare(page, viewport = null) {
  await clickPixel(page, 320, 135);
  await expectPictureOf(page, "difficulty");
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

// A slow phone: upright, the page's CPU slowed from its loading on. A first visit as
// above; the load to the logo, the time of the logo's frame from the page's navigation
// (the canvas looked at seldom, so that looking slows the page little); the pace.
function noteFrames() {
  globalThis.framesAt = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (this.canvas.id === "canvas") framesAt.push(performance.now());
  };
}
const phone = await startBrowser(nodeDir, siteDir, {}, { touch: true });
const slowdowns = [1, 4, 6];
const onPhone = new Map(slowdowns.map(slowdown => [slowdown, { visits: [], loads: [], paces: {} }]));
for (let run = 0; run < 3; ++run) {
  for (const [slowdown, { visits, loads, paces }] of onPhone) {
    const pageOptions = { viewport: Upright, cpuSlowdown: slowdown };
    visits.push(await firstVisit(phone, siteDir, { delayMs: 150, bitsPerSecond: 1.6e6 }, pageOptions));
    const page = await openPage(phone, phone.site, { ...pageOptions, before: noteFrames, fresh: true });
    await expectPicture(page, pictures("logo"), "logo", workDir, 500);
    loads.push(await page.evaluate(() => framesAt[framesAt.length - 1]));
    await page.close();
    for (const difficulty of Object.keys(Difficulties)) {
      (paces[difficulty] ??= []).push(await stepsASecond(phone, difficulty, pacePictures, workDir, pageOptions));
    }
  }
}
for (const [slowdown, { visits, loads, paces }] of onPhone) {
  console.log(`a phone (upright, ${Upright.width} x ${Upright.height} at ${Upright.deviceScaleFactor}), the CPU ` +
              `${slowdown === 1 ? "not slowed" : `slowed ${slowdown} times`}: a first visit as above ` +
              `${visitFigures(visits)}; the logo after ${loads.map(ms => (ms / 1e3).toFixed(2)).join(", ")} s; ` +
              Object.entries(paces)
                .map(([difficulty, runs]) => `"${difficulty}" ${runs.map(perSecond => perSecond.toFixed(2)).join(", ")}`)
                .join(", ") + " steps a second");
}
console.log(`  (${load()})`);
await phone.close();
await browser.close();
