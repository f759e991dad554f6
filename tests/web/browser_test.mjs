// Zwirbel's web page in a real browser of each engine (page_driver.mjs). The page
// is played by hand with real key and mouse events, and its canvas must equal, pixel
// for pixel, the headless machine's screenshots of the same session (session.zws).
//   node browser_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
// NODE_DIR is where npm has installed puppeteer-core.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, clickPixel, cpuShare, expectPicture, headlessPictures, openPage, settled, sleep, snakeHeading,
         startBrowser, startRun, walkFromLogo, whyNotFilled } from "./page_driver.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("browser tests", "tests/web/browser_test.mjs", 5);

const here = dirname(fileURLToPath(import.meta.url));
const sessionScript = join(here, "session.zws");
const pictures = headlessPictures(zwirbel, sessionScript, join(workDir, "expected"));
// The session script is on the site too, for ?script=, and a script the program refuses.
const browser = await startBrowser(nodeDir, siteDir, {
  "/session.zws": sessionScript, "/broken.zws": join(here, "broken.zws") });

const { check, finish } = checks("browser tests");
const expectPictureOf = (page, name) => expectPicture(page, pictures(name), name, workDir);

const { site } = browser;
const page = await openPage(browser, site);
const idleMenuCpu = async () => {
  const share = await cpuShare(page, 5);
  console.log(`     idle main menu: ${(100 * share).toFixed(2)}% of a core`);
  if (share >= 0.02) throw new Error(`${(100 * share).toFixed(2)}% of a core`);
};
const filled = async () => {
  const why = await whyNotFilled(page);
  if (why) throw new Error(why);
};
// The game runs, started from the keypad, stands still while the page has lost the
// focus (the title says so), and runs on with it back.
const standsStillWithoutFocus = async () => {
  const shown = () => page.evaluate(() => document.getElementById("canvas").toDataURL());
  // Whether the picture is another than `before`, once it is, or after 20 s.
  const changesFrom = async before => !await settled(async () => await shown() === before ? "the same" : "");
  const atStart = await shown();
  await page.press("Numpad6");  // the keypad steers, whatever NumLock says
  if (!await changesFrom(atStart)) throw new Error("the snake does not run");
  await page.evaluate(() => dispatchEvent(new FocusEvent("blur")));
  const title = await settled(async () => await page.title() === "Zwirbel (angehalten)" ? "" : await page.title());
  if (title) throw new Error(`the title is "${title}"`);
  // The picture settles (the frame shown as the page stood still is painted: the same
  // over 300 ms), then stays.
  let withoutFocus = await shown();
  await settled(async () => {
    await sleep(300);
    const now = await shown();
    if (now === withoutFocus) return "";
    withoutFocus = now;
    return "changing";
  });
  await sleep(1000);
  if (await shown() !== withoutFocus) throw new Error("the snake runs on without the focus");
  await page.evaluate(() => dispatchEvent(new FocusEvent("focus")));
  if (!await changesFrom(withoutFocus)) throw new Error("the snake stands still with the focus back");
  if (await page.title() !== "Zwirbel") throw new Error(`the title is "${await page.title()}"`);
};
// The session by hand: what is done, the picture it must lead to, and what is checked there.
const session = [
  ["the logo after the start-up text", null, "logo",
   ["the picture fills the space the page leaves it at 4:3", filled]],
  ["the name entry after Enter", () => page.press("Enter"), "name-entry"],
  ["the main menu after a name with an umlaut (and a letter taken back)", async () => {
    await page.typeText("Jürgenx");
    await page.press("Backspace");
    await page.press("Enter");
  }, "main-menu", ["an idle main menu costs the page under 2% of a core", idleMenuCpu, ["task metrics"]]],
  ["the difficulty menu after a click on \"Neues Spiel\"", () => clickPixel(page, 320, 135), "difficulty"],
  ["a game on \"Einfachst\" waiting for the first key", () => clickPixel(page, 320, 135), "game",
   ["the machine stands still while the page has lost the focus", standsStillWithoutFocus]],
  ["the main menu after F10 ends the game", () => page.press("F10"), "after-game"],
  ["the farewell with the name after \"Ende\"", () => clickPixel(page, 320, 455), "farewell"],
];
for (const [name, action, picture, [thenName, then, needs] = []] of session) {
  await check(name, async () => {
    if (action) await action();
    await expectPictureOf(page, picture);
  });
  if (then) await check(thenName, then, needs);
}
await check("the end: the canvas stays, the page offers a new start", async () => {
  await page.press("Enter");
  await page.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
  const text = await page.$eval("#ended", element => element.innerText);
  if (!/Zwirbel wurde beendet/.test(text) || !/Neu starten/.test(text)) throw new Error(`the page says "${text}"`);
  await expectPictureOf(page, "farewell");
});
await check("the keys the program took did nothing in the browser", async () => {
  const left = await page.evaluate(() => keysLeftToBrowser);
  if (left.length) throw new Error(`left to the browser: ${left.join(", ")}`);
});
await check("the session's console shows no error", async () => {
  const errors = (await page.console()).filter(line => line.type === "error").map(line => line.text);
  if (errors.length) throw new Error(`the console shows errors: ${JSON.stringify(errors)}`);
});
await check("\"Neu starten\" starts the program again", async () => {
  await page.click("#restart");
  await expectPictureOf(page, "logo");
  if (await page.$eval("#ended", element => !element.hidden)) throw new Error("the end is still shown");
});
await check("Ctrl+Pause is Ctrl-Break: the program ends", async () => {
  await page.keyDown("Control");
  await page.press("Pause");
  await page.keyUp("Control");
  await page.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
  const printed = (await page.console()).map(line => line.text);
  if (!printed.includes("^C")) throw new Error(`the console shows ${JSON.stringify(printed)}`);
});
await page.close();

await check("?script= plays the session into the page, ?scale=N forces the scale", async () => {
  const scripted = await openPage(browser, site + "?script=session.zws&scale=1");
  const size = await scripted.evaluate(() => [canvas.style.width, canvas.style.height]);
  if (size.join() !== "640px,400px") throw new Error(`the canvas is ${size.join(" x ")}`);
  await scripted.waitForSelector("#ended:not([hidden])", { timeout: 30000 });
  await expectPictureOf(scripted, "farewell");
  await scripted.close();
});

await check("a script the program refuses ends the run, its reason on the console", async () => {
  const refused = await openPage(browser, site + "?script=broken.zws");
  await refused.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
  const printed = (await refused.console()).map(line => line.text);
  if (!printed.some(line => /broken\.zws:2: unknown command 'bogus'/.test(line))) {
    throw new Error(`the console shows ${JSON.stringify(printed)}`);
  }
  await refused.close();
});

await check("the snake steered by the arrow keys: right, down, left and up, each that way", async () => {
  const game = await openPage(browser, site);
  await walkFromLogo(game, pictures, workDir, { name: "Jürgen", to: "main-menu" });
  // Each a game's first key, F10 ending the game.
  for (const [key, dx, dy] of [["ArrowRight", 1, 0], ["ArrowDown", 0, 1], ["ArrowLeft", -1, 0], ["ArrowUp", 0, -1]]) {
    await clickPixel(game, 320, 135);
    await expectPictureOf(game, "difficulty");
    await clickPixel(game, 320, 135);
    await expectPictureOf(game, "game");
    await game.press(key);
    const heading = await snakeHeading(game);
    await game.press("F10");
    await expectPictureOf(game, "after-game");
    if (heading.join() !== [dx, dy].join()) throw new Error(`after ${key} the snake heads (${heading.join(", ")})`);
  }
  await game.close();
});

await browser.close();
finish();
