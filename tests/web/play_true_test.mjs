// Zwirbel's web page plays as the PC would, in each engine (page_driver.mjs): each
// difficulty at its own pace, counted from the canvas's own frames; a first visit
// that shows its progress and fetches each file once, from a server that serves as
// a static host does; a new build that comes during a game, taken at the next start;
// a first-time player who gets through by tapping.
//   node play_true_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { appendFileSync, cpSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, clickPixel, expectPicture, headlessPictures, openPage, sleep, startBrowser, startRun,
         tapPixel, walkFromLogo } from "./page_driver.mjs";
import { Difficulties, Easiest, stepsASecond } from "./pace.mjs";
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
  // The page's own address is index.html too.
  const sent = new Map(visit.sent);
  sent.set("/index.html", { full: (sent.get("/index.html")?.full ?? 0) + (sent.get("/")?.full ?? 0) });
  sent.delete("/");
  const twice = [...sent].filter(([, { full }]) => full > 1).map(([path, { full }]) => `${path} ${full} times`);
  if (twice.length) throw new Error(`fetched more than once: ${twice.join(", ")}`);
  const missing = visit.files.filter(path => !sent.get(path)?.full);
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
  await walkFromLogo(page, pictures, workDir, { name: "Tempo" });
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

// The help stops the game while it is open; Escape, or a click beside it, closes it.
await check("\"Tasten\" stops the snake while open, \"angehalten\" over the picture; Escape or a click beside the help closes it", async () => {
  const page = await openPage(browser, browser.site);
  await walkFromLogo(page, pictures, workDir, { name: "Tempo" });
  await clickPixel(page, 320, Easiest.y);
  await page.waitFor(() => document.getElementById("canvas").height === 480);
  await page.press("ArrowRight");  // 62 steps of 200 ms to the wall
  const runs = async () => {
    const before = await canvasNow(page);
    await sleep(700);
    return await canvasNow(page) !== before;
  };
  if (!await runs()) throw new Error("the snake does not run");
  for (const close of [() => page.press("Escape"), () => page.clickAt(5, 5)]) {
    await page.click("#help");
    await page.waitFor(() => document.getElementById("keys").open);
    await sleep(300);
    if (await runs()) throw new Error("the snake runs on under the help");
    if (await page.$eval("#stopped", sign => sign.hidden)) throw new Error("no \"angehalten\" over the picture");
    await close();
    await page.waitFor(() => !document.getElementById("keys").open);
    if (!await runs()) throw new Error("the snake stands still with the help closed");
    if (!await page.$eval("#stopped", sign => sign.hidden)) throw new Error("\"angehalten\" stays");
  }
  await page.close();
});

// Tapping through: a tap on the picture is Enter where the program waits for a key
// (logo, lost life, farewell), brings up the device's keyboard where it waits for text
// (the name), and is a click elsewhere: never Enter on the play screen, where a key
// before the first arrow costs a life.
const tapped = headlessPictures(zwirbel, join(here, "tapping.zws"), join(workDir, "tapping"));
const expectTapped = (page, name) => expectPicture(page, tapped(name), name, workDir);
const typingFocused = page => page.evaluate(() => document.activeElement?.id === "typing");
await check("a key waited for gets its line after a few seconds: \"Weiter mit Enter\"", async () => {
  const page = await openPage(browser, browser.site);
  await expectTapped(page, "logo");
  await page.waitForSelector("#waiting:not([hidden])", { timeout: 10000 });
  const said = await page.$eval("#waiting", line => line.textContent);
  if (said !== "Weiter mit Enter") throw new Error(`the page says "${said}"`);
  await page.press("Enter");
  await expectTapped(page, "name-entry");
  if (!await page.$eval("#waiting", line => line.hidden)) throw new Error("the line stays at the name prompt");
  await page.close();
});
const touchScreen = await startBrowser(nodeDir, siteDir, {}, { touch: true });
await check("a first-time player gets through by tapping the picture", async () => {
  const page = await openPage(touchScreen, touchScreen.site);
  await expectTapped(page, "logo");
  await page.waitForSelector("#waiting:not([hidden])", { timeout: 10000 });
  const said = await page.$eval("#waiting", line => line.textContent);
  if (said !== "Tippen oder Enter") throw new Error(`the page says "${said}" at the logo`);
  await tapPixel(page, 320, 200);
  await expectTapped(page, "name-entry");
  if (await typingFocused(page)) throw new Error("the device's keyboard is up before a tap");
  await tapPixel(page, 320, 200);
  await page.waitFor(() => document.activeElement?.id === "typing");
  await page.insertText("Tempo");
  await page.press("Enter");
  await expectTapped(page, "main-menu");
  if (await typingFocused(page)) throw new Error("the device's keyboard stays up after the name");
  await tapPixel(page, 320, 135);
  await expectTapped(page, "difficulty");
  await tapPixel(page, 320, 215);
  await expectTapped(page, "game");
  await tapPixel(page, 320, 200);
  await sleep(1000);
  await expectTapped(page, "game-tapped");  // a tap on the play screen pressed nothing
  // The play screen checks the keys without waiting for one: no line asks for Enter.
  await sleep(5000);
  if (!await page.$eval("#waiting", line => line.hidden)) throw new Error("the play screen asks for Enter");
  await page.press("F1");
  await expectTapped(page, "lost");
  await tapPixel(page, 320, 200);
  await expectTapped(page, "game-again");
  await page.tap('[data-code="F10"]');
  await expectTapped(page, "after-game");
  await tapPixel(page, 320, 455);
  await expectTapped(page, "farewell");
  await tapPixel(page, 320, 200);
  await page.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
  await page.close();
}, ["touch"]);
await touchScreen.close();

await browser.close();
finish();
