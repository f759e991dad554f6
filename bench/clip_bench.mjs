// The freeze while the page makes a clip of a long session: the longest wait between
// the program's frames on the canvas (a game on "Normal", 50 ms a step, which leaves
// the clip 4.5 s of the level) from the click on "Clip" to the clip's offer, and the
// clip's time, in chromium, firefox-esr and WebKitGTK, for this build's site and others'
// (--beside=SITE_DIR, as often as wanted: the build before), three runs each in turns, the load
// average beside each run; chromium once more with its CPU slowed four times while
// the clip is made. The long session: 8,000 pointer moves in the difficulty menu,
// each a line of the recording and a frame of the clip (about as much work for the
// clip as a minute of play).
//   node bench/clip_bench.mjs [--beside=SITE_DIR]... SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { mkdirSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { besideSites, clickPixel, headlessPictures, openPage, startBrowser, startRun, walkFromLogo } from "../tests/web/page_driver.mjs";
import { countFrames, Difficulties, longestStepWhileClipped, pointerToAndFro, timeClip } from "../tests/web/pace.mjs";

const besides = besideSites();
const [siteDir, zwirbel, workDir, nodeDir] = startRun("clip benchmarks", "bench/clip_bench.mjs", 30);
const builds = [["this build", siteDir], ...besides.map(dir => [dir, dir])];
rmSync(workDir, { recursive: true, force: true });
const pictures = headlessPictures(zwirbel, join(dirname(fileURLToPath(import.meta.url)), "../tests/web/play_true.zws"),
                                  join(workDir, "expected"));
const downloads = join(workDir, "downloads");
mkdirSync(downloads, { recursive: true });
const moves = 8000;

// One run: the session, the game (the level's path: 55 steps right, 20 down, 24 left),
// the clip asked for 10 steps into it; the CPU slowed `throttle` times from just
// before the click (chromium only).
async function freeze(engine, site, throttle) {
  const browser = await startBrowser(nodeDir, site, {}, { engine, downloads });
  const page = await openPage(browser, browser.site);
  await page.evaluate(countFrames, { 55: "ArrowDown", 75: "ArrowLeft" });
  await page.evaluate(timeClip);
  await walkFromLogo(page, pictures, workDir, { name: "Tempo" });
  await pointerToAndFro(page, moves);
  await clickPixel(page, 320, Difficulties.Normal.y);
  await page.waitFor(() => document.getElementById("canvas").height === 480);
  await page.evaluate(() => arm("ArrowRight"));
  await page.waitFor(() => frameTimes.length >= 10);
  if (throttle > 1) await (await page.puppeteer.createCDPSession()).send("Emulation.setCPUThrottlingRate", { rate: throttle });
  await page.download(() => page.click("#clip"), /\.gif$/);
  await page.waitFor(() => frameTimes.at(-1) > clipOffered, { timeout: 60000 });
  const [asked, offered, times] = await page.evaluate(() => [clipAsked, clipOffered, frameTimes]);
  await browser.close();
  return { longest: longestStepWhileClipped(times, asked, offered), clip: offered - asked, load: loadavg()[0] };
}

const runs = [["chromium", 1], ["firefox", 1], ["webkit", 1], ["chromium", 4]];
for (const [engine, throttle] of runs) {
  const figures = new Map(builds.map(([name]) => [name, []]));
  for (let run = 0; run < 3; ++run) {
    for (const [name, site] of builds) figures.get(name).push(await freeze(engine, site, throttle));
  }
  for (const [name, list] of figures) {
    console.log(`${engine}${throttle > 1 ? `, the CPU slowed ${throttle} times` : ""}, ${name}: the longest step ` +
                `${list.map(f => f.longest.toFixed(0)).join(", ")} ms while the clip took ` +
                `${list.map(f => f.clip.toFixed(0)).join(", ")} ms (load ${list.map(f => f.load.toFixed(1)).join(", ")})`);
  }
}
process.exit(0);
