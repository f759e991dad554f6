// Zwirbel's web page plays as the PC would, in each engine (page_driver.mjs): each
// difficulty at its own pace, counted from the canvas's own frames; a first visit
// that shows its progress and fetches each file once, from a server that serves as
// a static host does; a new build that comes during a game, taken at the next start.
//   node play_true_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { appendFileSync, cpSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, clickPixel, expectPicture, headlessPictures, openPage, sleep, startBrowser,
         startRun } from "./page_driver.mjs";
import { Difficulties, Easiest, stepsASecond, toDifficultyMenu } from "./pace.mjs";
import { firstVisit } from "./site_server.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("play true tests", "tests/web/play_true_test.mjs", 8);

const here = dirname(fileURLToPath(import.meta.url));
const pictures = headlessPictures(zwirbel, join(here, "play_true.zws"), join(workDir, "expected"));
const { check, finish } = checks("play true tests");
const browser = await startBrowser(nodeDir, siteDir);

for (const [difficulty, { pauseMs }] of Object.entries(Difficulties)) {
  await check(`"${difficulty}" plays ${1000 / pauseMs} steps a second, within 2%`, async () => {
    const perSecond = await stepsASecond(browser, difficulty, pictures, workDir);
    if (Math.abs(perSecond * pauseMs / 1000 - 1) > 0.02) throw new Error(`${perSecond.toFixed(2)} steps a second`);
  });
}

await check("a first visit shows the share loaded before the version text and fetches each file once", async () => {
  const visit = await firstVisit(browser, siteDir, { delayMs: 50, bitsPerSecond: 8e6 });
  const seen = visit.loadingTexts;
  if (seen[0] !== "Zwirbel wird geladen …") throw new Error(`the page first says ${JSON.stringify(seen[0])}`);
  const shares = seen.map(text => /^Zwirbel wird geladen … (\d+) %$/.exec(text)?.[1]).filter(Boolean).map(Number);
  if (!shares.some(share => share > 0 && share < 100)) throw new Error(`the page said ${JSON.stringify(seen)}`);
  if (!visit.loadingHidden) throw new Error("the loading line stays");
  const twice = [...visit.sent].filter(([, { full }]) => full > 1).map(([path, { full }]) => `${path} ${full} times`);
  if (twice.length) throw new Error(`fetched more than once: ${twice.join(", ")}`);
  const missing = visit.files.filter(path => !visit.sent.get(path)?.full);
  if (missing.length) throw new Error(`never fetched whole: ${missing.join(", ")}`);
}, ["fresh context", "script before the page"]);

// A second build of the site: another service worker, a page that says which it is.
const nextSite = join(workDir, "next-site");
cpSync(siteDir, nextSite, { recursive: true });
appendFileSync(join(nextSite, "sw.js"), "// the next build\n");
writeFileSync(join(nextSite, "index.html"), readFileSync(join(nextSite, "index.html"), "utf8")
  .replace("<head>", '<head>\n<meta name="zwirbel-test-build" content="next">'));

const canvasNow = page => page.evaluate(() => document.getElementById("canvas").toDataURL());
await check('a new build found during a game leaves it running and comes with "Neu starten"', async () => {
  const page = await openPage(browser, browser.site);
  await page.waitFor(() => navigator.serviceWorker.controller, { timeout: 30000 });
  await page.evaluate(() => { globalThis.sameDocument = true; });
  await toDifficultyMenu(page, pictures, workDir);
  await clickPixel(page, 320, Easiest.y);
  await page.waitFor(() => document.getElementById("canvas").height === 480);
  await page.press("ArrowRight");  // 62 steps of 200 ms to the wall
  browser.serveFrom(nextSite);
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then(registration => registration.update()));
  await page.waitForSelector("#update:not([hidden])", { timeout: 30000 });
  if (!await page.evaluate(() => globalThis.sameDocument)) throw new Error("the page was loaded again");
  const before = await canvasNow(page);
  await sleep(600);
  if (await canvasNow(page) === before) throw new Error("the snake stands still");
  // The game ended (F10), then the program ("Ende", Enter): the next start is the new build's.
  await page.press("F10");
  await sleep(500);
  await clickPixel(page, 320, 455);
  await sleep(500);
  await page.press("Enter");
  await page.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
  await page.click("#restart");
  await page.waitForSelector('meta[name="zwirbel-test-build"]', { timeout: 30000 });
  await expectPicture(page, pictures("logo"), "logo", workDir);
  await page.close();
});

await browser.close();
finish();
