// Zwirbel's web page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. The page is played by hand with real key and mouse events, and
// its canvas must equal, pixel for pixel, the headless machine's screenshots of
// the same session (session.zws).
//   node browser_test.mjs SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
// NODE_DIR is where npm has installed puppeteer-core.
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

if (process.argv.length !== 6) {
  console.error("usage: node browser_test.mjs SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR");
  process.exit(2);
}
const [siteDir, zwirbel, workDir, nodeDir] = process.argv.slice(2).map(path => resolve(path));
const puppeteer = createRequire(resolve(nodeDir, "package.json"))("puppeteer-core");
// Whatever stops the run early fails it, with a reason; so does a run that hangs.
const stop = reason => {
  console.log(`browser tests: could not run to the end: ${reason}`);
  process.exit(1);
};
process.on("uncaughtException", error => stop(error.message));
process.on("unhandledRejection", error => stop(error && error.message));
setTimeout(() => stop("no end after 5 minutes"), 300000).unref();

const here = dirname(fileURLToPath(import.meta.url));
const sessionScript = join(here, "session.zws");
const shotsDir = join(workDir, "expected");
mkdirSync(shotsDir, { recursive: true });

// The expected pictures: the headless machine plays the session.
execFileSync(zwirbel, ["--headless", "--clock", "2024-05-01 12:00:00", "--script", sessionScript],
             { cwd: shotsDir, stdio: ["ignore", "ignore", "inherit"] });
const expected = name => readFileSync(join(shotsDir, name + ".png")).toString("base64");

// The site, and the session script beside it for ?script=.
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
  const file = path === "/session.zws" ? sessionScript
                                       : join(siteDir, path === "/" ? "index.html" : path);
  try {
    const body = readFileSync(file);
    response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
const site = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--window-size=1400,1000"],
});

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push([name, true]);
    console.log(`PASS ${name}`);
  } catch (error) {
    results.push([name, false]);
    console.log(`FAIL ${name}: ${error.message}`);
  }
}

async function openPage(query = "") {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000, deviceScaleFactor: 1 });
  // The page's clock stands at the headless run's start: the time played is 0 minutes.
  await page.evaluateOnNewDocument(() => {
    const RealDate = Date;
    const noon = new RealDate(2024, 4, 1, 12, 0, 0).getTime();
    globalThis.Date = class extends RealDate {
      constructor(...args) { if (args.length) super(...args); else super(noon); }
      static now() { return noon; }
    };
    // Which keys reached the page with the browser's own action left undone.
    globalThis.keysLeftToBrowser = [];
    addEventListener("keydown", event => {
      if (!event.defaultPrevented) keysLeftToBrowser.push(event.code);
    });
  });
  page.on("pageerror", error => console.log(`page error: ${error.message}`));
  await page.goto(site + query);
  return page;
}

// Differing pixels between the canvas and a PNG (-1: another size).
function canvasDifference(page, png) {
  return page.evaluate(async png => {
    const blob = await (await fetch("data:image/png;base64," + png)).blob();
    const picture = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const canvas = document.getElementById("canvas");
    if (canvas.width !== picture.width || canvas.height !== picture.height) return -1;
    const scratch = new OffscreenCanvas(picture.width, picture.height).getContext("2d");
    scratch.drawImage(picture, 0, 0);
    const want = scratch.getImageData(0, 0, picture.width, picture.height).data;
    const have = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) ++differing;
    }
    return differing;
  }, png);
}

// Waits until the canvas shows the headless picture NAME; fails after 20 s, keeping what it showed.
async function expectPicture(page, name) {
  const png = expected(name);
  const until = Date.now() + 20000;
  let differing;
  while ((differing = await canvasDifference(page, png)) !== 0) {
    if (Date.now() > until) {
      const shown = await page.evaluate(() => document.getElementById("canvas").toDataURL());
      const file = join(workDir, `shown-${name}.png`);
      writeFileSync(file, Buffer.from(shown.split(",")[1], "base64"));
      throw new Error(`the canvas is not ${name}.png: ${differing < 0 ? "another size" :
                      differing + " pixels differ"} (shown: ${file})`);
    }
    await new Promise(resolve => setTimeout(resolve, 100));
  }
}

// A click on screen pixel (x, y), through the canvas's scale.
async function clickPixel(page, x, y) {
  const box = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const rect = canvas.getBoundingClientRect();
    return { left: rect.left, top: rect.top, xScale: rect.width / canvas.width, yScale: rect.height / canvas.height };
  });
  await page.mouse.click(box.left + (x + 0.5) * box.xScale, box.top + (y + 0.5) * box.yScale);
}

// A key of a German keyboard that types a character, as the browser gets it from the keyboard.
async function typeCharacter(page, character, code) {
  const client = await page.createCDPSession();
  await client.send("Input.dispatchKeyEvent", { type: "keyDown", key: character, code, text: character,
                                                unmodifiedText: character });
  await client.send("Input.dispatchKeyEvent", { type: "keyUp", key: character, code });
  await client.detach();
}

async function typeName(page) {
  for (const letter of "J") await page.keyboard.type(letter);
  await typeCharacter(page, "ü", "BracketLeft");
  for (const letter of "rgen") await page.keyboard.type(letter);
}

const page = await openPage();

const idleMenuCpu = async () => {
  const seconds = 5;
  const before = (await page.metrics()).TaskDuration;
  await new Promise(resolve => setTimeout(resolve, seconds * 1000));
  const share = ((await page.metrics()).TaskDuration - before) / seconds;
  console.log(`     idle main menu: ${(100 * share).toFixed(2)}% of a core`);
  if (share >= 0.02) throw new Error(`${(100 * share).toFixed(2)}% of a core`);
};
const scaledToFit = async () => {
  const size = await page.evaluate(() => [canvas.style.width, canvas.style.height]);
  if (size.join() !== "1280px,960px") throw new Error(`the canvas is ${size.join(" x ")}`);
};
// The session by hand: what is done, the picture it must lead to, and what is checked there.
const session = [
  ["the logo after the start-up text", null, "logo",
   ["the canvas scaled by the largest whole factor that fits", scaledToFit]],
  ["the name entry after Enter", () => page.keyboard.press("Enter"), "name-entry"],
  ["the main menu after a name with an umlaut", async () => {
    await typeName(page);
    await page.keyboard.press("Enter");
  }, "main-menu", ["an idle main menu costs the page under 2% of a core", idleMenuCpu]],
  ["the difficulty menu after a click on \"Neues Spiel\"", () => clickPixel(page, 320, 135), "difficulty"],
  ["a game on \"Einfachst\" waiting for the first key", () => clickPixel(page, 320, 135), "game"],
  ["the main menu after F10 ends the game", () => page.keyboard.press("F10"), "after-game"],
  ["the farewell with the name after \"Ende\"", () => clickPixel(page, 320, 455), "farewell"],
];
for (const [name, action, picture, [thenName, then] = []] of session) {
  await check(name, async () => {
    if (action) await action();
    await expectPicture(page, picture);
  });
  if (then) await check(thenName, then);
}
await check("the end: the canvas stays, the page offers a new start", async () => {
  await page.keyboard.press("Enter");
  await page.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
  const text = await page.$eval("#ended", element => element.innerText);
  if (!/Zwirbel wurde beendet/.test(text) || !/Neu starten/.test(text)) throw new Error(`the page says "${text}"`);
  await expectPicture(page, "farewell");
});
await check("the keys the program took did nothing in the browser", async () => {
  const left = await page.evaluate(() => keysLeftToBrowser);
  if (left.length) throw new Error(`left to the browser: ${left.join(", ")}`);
});
await check("\"Neu starten\" starts the program again", async () => {
  await page.click("#restart");
  await expectPicture(page, "logo");
  if (await page.$eval("#ended", element => !element.hidden)) throw new Error("the end is still shown");
});
await page.close();

await check("?script= plays the session into the page, ?scale=N forces the scale", async () => {
  const scripted = await openPage("?script=session.zws&scale=1");
  const size = await scripted.evaluate(() => [canvas.style.width, canvas.style.height]);
  if (size.join() !== "640px,400px") throw new Error(`the canvas is ${size.join(" x ")}`);
  await scripted.waitForSelector("#ended:not([hidden])", { timeout: 30000 });
  await expectPicture(scripted, "farewell");
  await scripted.close();
});

await browser.close();
server.close();
const failed = results.filter(([, passed]) => !passed).length;
console.log(`browser tests: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
