// Figures of sharing and replays: the link "Teilen" gives for typical sessions (a
// game, five games, the tour: each recorded headless, as the page records it), and
// the real time the tour's replay takes at 1x and at 8x, in the page (Debian's
// chromium) and in the window (under Xvfb), three runs each in turns, beside the
// tour's machine time; and a jump near the end of a long session in the page (100,000
// pointer moves in the main menu, 33 minutes of machine time): the longest the page
// goes without a frame from the slider to the picture landed on, and that time, three
// runs, with the load average; and the same session opened by a link in a page showing
// the logo: the longest gap between the page's frames until the bar says what it
// replays and it plays; the jump and the link measured in other builds' sites too
// (--beside=SITE_DIR, as often as wanted: the build before), in turns.
//   node bench/share_bench.mjs [--beside=SITE_DIR]... SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateRawSync } from "node:zlib";
import { besideSites, expectPicture, headlessPictures, openPage, startBrowser, startRun } from "../tests/web/page_driver.mjs";
import { watchFrames } from "../tests/web/pace.mjs";

const besides = besideSites();
const [siteDir, zwirbel, workDir, nodeDir] = startRun("share benchmarks", "bench/share_bench.mjs", 10);
const root = join(dirname(fileURLToPath(import.meta.url)), "..");
rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Five games on the five difficulties, each of five lives, each life a player's 20
// turns at uneven moments, then Enter after the life lost; F10 after the last.
function fiveGames() {
  let seed = 1;
  const next = limit => (seed = (seed * 1103515245 + 12345) % 2147483648) % limit;
  const keys = ["Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn"];
  const lines = ["wait 2500", "key Enter", "wait 300", "type Anna", "key Enter", "wait 700"];
  for (let game = 0; game < 5; ++game) {
    lines.push("click 320 135", "wait 500", `click 320 ${135 + 40 * game}`, "wait 600");
    for (let life = 0; life < 5; ++life) {
      for (let turn = 0; turn < 20; ++turn) lines.push(`key ${keys[next(8)]}`, `wait ${100 + next(800)}`);
      lines.push("key Enter", "wait 800");
    }
    lines.push("key F10", "wait 800");
  }
  return [...lines, "click 320 455", "wait 500", "key Enter", ""].join("\n");
}

const sessions = [["a game (demos/clip.zws)", readFileSync(join(root, "demos/clip.zws"), "utf8")],
                  ["five games", fiveGames()],
                  ["the tour (demos/tour.zws)", readFileSync(join(root, "demos/tour.zws"), "utf8")]];
const address = "https://zwirbel.example/";
for (const [name, script] of sessions) {
  const dir = join(workDir, name.replace(/\W+/g, "-"));
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "script.zws"), script);
  spawnSync(zwirbel, ["--headless", "--clock", "2024-05-01 12:00:00", "--script", "script.zws", "--record", "recorded.zws"],
            { cwd: dir, stdio: "ignore" });
  const recorded = readFileSync(join(dir, "recorded.zws"));
  const link = address + "#zws1." + deflateRawSync(recorded).toString("base64url");
  console.log(`link of ${name}: ${(link.length / 1024).toFixed(1)} KB (${link.length} characters) for ` +
              `${(recorded.length / 1024).toFixed(1)} KB of recording`);
}

// The tour's machine time, and headless as the yardstick.
const tour = readFileSync(join(root, "demos/tour.zws"), "utf8");
const machineMs = [...tour.matchAll(/^wait (\d+)$/gm)].reduce((sum, [, ms]) => sum + Number(ms), 0);
const started = Date.now();
spawnSync(zwirbel, ["--headless", "--script", join(root, "demos/tour.zws")], { cwd: workDir, stdio: "ignore" });
console.log(`the tour: ${(machineMs / 1000).toFixed(1)} s of machine time; headless ${((Date.now() - started) / 1000).toFixed(2)} s`);

const browser = await startBrowser(nodeDir, siteDir);
async function pageSeconds(speed) {
  const page = await openPage(browser, browser.site + "?script=demos/tour.zws");
  await page.waitFor(() => !document.getElementById("replay").hidden, { timeout: 20000 });
  const from = Date.now();
  if (speed !== 1) await page.click(`#replay-speed-${speed}`);
  await page.waitForSelector("#ended:not([hidden])", { timeout: 60000 });
  const seconds = (Date.now() - from) / 1000;
  await page.close();
  return seconds;
}
function windowSeconds(speed) {
  const from = Date.now();
  spawnSync("xvfb-run", ["-a", zwirbel, "--scale", "1", "--speed", String(speed), "--script", join(root, "demos/tour.zws")],
            { cwd: workDir, stdio: "ignore" });
  return (Date.now() - from) / 1000;
}
const times = { page1: [], page8: [], window1: [], window8: [] };
for (let run = 0; run < 3; ++run) {
  times.page1.push(await pageSeconds(1));
  times.page8.push(await pageSeconds(8));
  times.window1.push(windowSeconds(1));
  times.window8.push(windowSeconds(8));
}
const shown = values => values.map(value => value.toFixed(2)).join(", ");
for (const where of ["page", "window"]) {
  const one = times[`${where}1`], eight = times[`${where}8`];
  console.log(`the tour in the ${where}: 1x ${shown(one)} s, 8x ${shown(eight)} s; 8x takes ` +
              `${(median(eight) / median(one)).toFixed(3)} of 1x (medians)`);
}
await browser.close();

// The long session: the way to the main menu of the share test's session by hand,
// then the moves; the jump goes to 10 ms after the fifth move from the end, where the
// headless machine takes its picture.
const menu = readFileSync(join(root, "tests/web/lost_life.zws"), "utf8").split("screenshot main-menu.png")[0];
const moves = count => Array.from({ length: count }, (_, i) => `wait 20\nmove ${(i * 7919) % 640} ${(i * 104729) % 400 + 40}\n`).join("");
const longDir = join(workDir, "long");
mkdirSync(longDir, { recursive: true });
writeFileSync(join(longDir, "long.zws"), menu + moves(100000));
writeFileSync(join(longDir, "landed.zws"), menu + moves(99995) + "wait 10\nscreenshot landed.png\nclose\n");
const landed = headlessPictures(zwirbel, join(longDir, "landed.zws"), longDir)("landed");
const jumpTo = [...(menu + moves(99995)).matchAll(/^wait (\d+)$/gm)].reduce((sum, [, ms]) => sum + Number(ms), 0) + 10;
const builds = [["this build", siteDir], ...besides.map(dir => [dir, dir])];
const jumps = new Map();
for (const [i, [build, dir]] of builds.entries()) {
  jumps.set(build, { browser: await startBrowser(nodeDir, dir, { "/long.zws": join(longDir, "long.zws") }), runs: [],
                     picture: `landed-${i}` });
}
for (let run = 0; run < 3; ++run) {
  for (const { browser: jumping, runs, picture } of [...jumps.values()].reverse()) {
    const page = await openPage(jumping, jumping.site + "?script=long.zws");
    // In the main menu, where the run paused ends at once for the jump.
    await page.waitFor(() => /„Jo“/.test(document.getElementById("replay-what").textContent) &&
                             Number(document.getElementById("replay-time").value) > 5000, { timeout: 60000 });
    await page.click("#replay-pause");
    await page.evaluate(watchFrames);
    const load = loadavg()[0];
    const from = Date.now();
    await page.$eval("#replay-time", (slider, ms) => {
      slider.value = ms;
      slider.dispatchEvent(new Event("change"));
    }, jumpTo);
    await expectPicture(page, landed, picture, longDir, 10);
    const seconds = (Date.now() - from) / 1000;
    const longestGap = await page.evaluate(() => {
      frameWatch.done = true;
      return frameWatch.longestGap;
    });
    runs.push({ seconds, longestGap, load });
    await page.close();
  }
}
for (const [build, { runs }] of jumps) {
  console.log(`a jump to ${(jumpTo / 60000).toFixed(1)} minutes of the long session in the page, ${build}: the longest ` +
              `gap between frames ${runs.map(({ longestGap }) => longestGap.toFixed(0)).join(", ")} ms; landed after ` +
              `${runs.map(({ seconds }) => seconds.toFixed(2)).join(", ")} s; load average ` +
              `${runs.map(({ load }) => load.toFixed(1)).join(", ")}`);
}

// The long session opened by a link, pasted into a page showing the logo (its frames
// watched from before): the longest gap between the page's frames from the paste until
// the bar says what the link replays and the replay runs, and that time; three runs,
// the builds in turns.
const longLink = "#zws1." + deflateRawSync(Buffer.from("# Zwirbel\n" + menu + moves(100000))).toString("base64url");
const opened = new Map([...jumps.keys()].map(build => [build, []]));
for (let run = 0; run < 3; ++run) {
  for (const [build, { browser: opening }] of [...jumps].reverse()) {
    const page = await openPage(opening, opening.site);
    await page.waitFor(() => document.getElementById("canvas").width === 640 && !document.getElementById("stage").classList.contains("loading"),
                       { timeout: 20000 });
    const load = loadavg()[0];
    await page.evaluate(watchFrames);
    await page.evaluate(link => { location.href = link; }, opening.site + longLink);
    await page.waitFor(() => /^Wiedergabe von geteilt\.zws: „Jo“/.test(document.getElementById("replay-what").textContent) &&
                             Number(document.getElementById("replay-time").value) > 0, { timeout: 60000 });
    const { longestGap, seconds } = await page.evaluate(() => {
      frameWatch.done = true;
      return { longestGap: frameWatch.longestGap, seconds: (performance.now() - frameWatch.from) / 1000 };
    });
    opened.get(build).push({ longestGap, seconds, load });
    await page.close();
  }
}
for (const [build, runs] of opened) {
  console.log(`the long session's link (${(longLink.length / 1024).toFixed(0)} KB) opened in the page, ${build}: the longest ` +
              `gap between frames ${runs.map(({ longestGap }) => longestGap.toFixed(0)).join(", ")} ms; described and ` +
              `playing after ${runs.map(({ seconds }) => seconds.toFixed(2)).join(", ")} s; load average ` +
              `${runs.map(({ load }) => load.toFixed(1)).join(", ")}`);
}
for (const { browser: jumping } of jumps.values()) await jumping.close();
