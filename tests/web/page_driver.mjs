// Driving Zwirbel's web page in Debian's chromium through puppeteer-core: the
// site served from a local server, the headless machine's pictures to compare
// the canvas with, real key and mouse events. Used by the browser tests and the
// web benchmarks.
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";
import { createRequire } from "node:module";

// The command line of a run, SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR (where npm has
// installed puppeteer-core), as absolute paths. Whatever stops the run early fails
// it, with a reason; so does a run that hangs.
export function startRun(what, script, minutes) {
  if (process.argv.length !== 6) {
    console.error(`usage: node ${script} SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR`);
    process.exit(2);
  }
  const stop = reason => {
    console.log(`${what}: could not run to the end: ${reason}`);
    process.exit(1);
  };
  process.on("uncaughtException", error => stop(error.message));
  process.on("unhandledRejection", error => stop(error && error.message));
  setTimeout(() => stop(`no end after ${minutes} minutes`), minutes * 60000).unref();
  return process.argv.slice(2).map(path => resolve(path));
}

// The pictures of a script played by the headless machine, from noon on 1 May 2024.
export function headlessPictures(zwirbel, script, dir) {
  mkdirSync(dir, { recursive: true });
  execFileSync(zwirbel, ["--headless", "--clock", "2024-05-01 12:00:00", "--script", script],
               { cwd: dir, stdio: ["ignore", "ignore", "inherit"] });
  return name => readFileSync(join(dir, name + ".png")).toString("base64");
}

// The site on a local server (extraFiles: more paths, each to its file), and the browser.
// serveFrom(dir) serves another build of the site from then on; stopServing() takes the
// network away.
export async function startBrowser(nodeDir, siteDir, extraFiles = {}) {
  const puppeteer = createRequire(resolve(nodeDir, "package.json"))("puppeteer-core");
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".png": "image/png", ".webmanifest": "application/manifest+json" };
  let root = siteDir;
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = extraFiles[path] || join(root, path === "/" ? "index.html" : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise(done => server.listen(0, "127.0.0.1", done));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    // As root in CI: no sandbox; a container's small /dev/shm is not used.
    args: ["--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--window-size=1400,1000"],
  });
  return {
    browser,
    site: `http://127.0.0.1:${server.address().port}/`,
    serveFrom(dir) {
      root = dir;
    },
    stopServing() {
      server.close();
      server.closeAllConnections();
    },
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// A new page (by default of 1400 x 1000 CSS pixels, puppeteer's viewport) whose clock
// stands at noon on 1 May 2024, as the headless machine's does (the time played is
// then 0 minutes in both).
export async function openPage(browser, url, viewport = { width: 1400, height: 1000, deviceScaleFactor: 1 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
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
  await page.goto(url);
  return page;
}

// Differing pixels between the canvas and a PNG (-1: another size).
export function canvasDifference(page, png) {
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

// Waits until the canvas shows the picture (base64 PNG) called name; fails after
// 20 s, keeping what the canvas showed in keepDir.
export async function expectPicture(page, png, name, keepDir, pollMs = 100) {
  const until = Date.now() + 20000;
  let differing;
  while ((differing = await canvasDifference(page, png)) !== 0) {
    if (Date.now() > until) {
      const shown = await page.evaluate(() => document.getElementById("canvas").toDataURL());
      const file = join(keepDir, `shown-${name}.png`);
      writeFileSync(file, Buffer.from(shown.split(",")[1], "base64"));
      throw new Error(`the canvas is not ${name}.png: ${differing < 0 ? "another size" :
                      differing + " pixels differ"} (shown: ${file})`);
    }
    await sleep(pollMs);
  }
}

// The page point at the middle of screen pixel (x, y), through the canvas's scale.
async function pagePoint(page, x, y) {
  const box = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const rect = canvas.getBoundingClientRect();
    return { left: rect.left, top: rect.top, xScale: rect.width / canvas.width, yScale: rect.height / canvas.height };
  });
  return [box.left + (x + 0.5) * box.xScale, box.top + (y + 0.5) * box.yScale];
}

// A click on screen pixel (x, y).
export async function clickPixel(page, x, y) {
  await page.mouse.click(...await pagePoint(page, x, y));
}

// The mouse moved onto screen pixel (x, y).
export async function pointAtPixel(page, x, y) {
  await page.mouse.move(...await pagePoint(page, x, y));
}

// A finger's tap on screen pixel (x, y).
export async function tapPixel(page, x, y) {
  await page.touchscreen.tap(...await pagePoint(page, x, y));
}

// Where the picture lies and the space the page leaves it, in CSS pixels.
export function pictureLayout(page) {
  return page.evaluate(() => {
    const box = element => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
    };
    return { picture: box(document.getElementById("canvas")), space: box(document.getElementById("picture")) };
  });
}

// Why the picture does not fill its space at 4:3 as the window's --fit does (4:3,
// centred, as wide or as high as the space, to a CSS pixel), or "" if it does.
export async function whyNotFilled(page) {
  const { picture, space } = await pictureLayout(page);
  const near = (a, b) => Math.abs(a - b) <= 1;
  const sizes = `the picture is ${picture.width} x ${picture.height} CSS pixels in a space of ${space.width} x ${space.height}`;
  if (!near(picture.width * 3, picture.height * 4) && !near(picture.width * 3 / 4, picture.height)) return `${sizes}, not 4:3`;
  if (!near(picture.width, space.width) && !near(picture.height, space.height)) return `${sizes}: it could be larger`;
  if (picture.width > space.width || picture.height > space.height) return `${sizes}: too large`;
  const centred = near(picture.left - space.left, space.left + space.width - picture.left - picture.width) &&
                  near(picture.top - space.top, space.top + space.height - picture.top - picture.height);
  return centred ? "" : `${sizes}, not in its middle`;
}

// Types text; a character that puppeteer's US keyboard lacks comes from the key of a
// German keyboard given in germanKeys (character: key code), as the browser gets it.
export async function typeText(page, text, germanKeys = {}) {
  for (const character of text) {
    const code = germanKeys[character];
    if (!code) {
      await page.keyboard.type(character);
      continue;
    }
    const client = await page.createCDPSession();
    await client.send("Input.dispatchKeyEvent", { type: "keyDown", key: character, code, text: character,
                                                  unmodifiedText: character });
    await client.send("Input.dispatchKeyEvent", { type: "keyUp", key: character, code });
    await client.detach();
  }
}

// Plugs in a gamepad of the standard layout (mapping "standard") or another: a
// stand-in for the Gamepad API's pads, as chromium has no emulated ones. The first
// is then set by setGamepad.
export function connectGamepad(page, id, mapping = "standard") {
  return page.evaluate((id, mapping) => {
    const pad = { id, index: globalThis.testPads?.length ?? 0, connected: true, mapping, timestamp: 0,
                  axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    globalThis.testPads = [...(globalThis.testPads ?? []), pad];
    globalThis.padSamples = 0;
    Object.defineProperty(navigator, "getGamepads", { value: () => (++padSamples, testPads), configurable: true });
    const event = new Event("gamepadconnected");
    Object.defineProperty(event, "gamepad", { value: pad });
    dispatchEvent(event);
  }, id, mapping);
}

// Buttons of the first gamepad down or up ({ buttons: [[index, down]...] }), its
// axes at values from -1 to 1 ({ axes: [[index, value]...] }); resolves once the
// page has read the pads twice since, so that the program has the change however
// slowly the page runs (a fixed wait would miss it on a busy machine).
export async function setGamepad(page, change) {
  const samples = await page.evaluate(change => {
    const pad = testPads[0];
    for (const [button, down] of change.buttons ?? []) pad.buttons[button] = { pressed: down, touched: down, value: down ? 1 : 0 };
    for (const [axis, value] of change.axes ?? []) pad.axes[axis] = value;
    return padSamples;
  }, change);
  await page.waitForFunction(since => padSamples >= since + 2, { timeout: 20000 }, samples);
}

// Named checks of a test run: each passes or fails on its own, and finish() ends the
// run with the count ("what: N passed, M failed") and its exit code.
export function checks(what) {
  const results = [];
  return {
    async check(name, body) {
      try {
        await body();
        results.push(true);
        console.log(`PASS ${name}`);
      } catch (error) {
        results.push(false);
        console.log(`FAIL ${name}: ${error.message}`);
      }
    },
    finish() {
      const failed = results.filter(passed => !passed).length;
      console.log(`${what}: ${results.length - failed} passed, ${failed} failed`);
      process.exit(failed ? 1 : 0);
    },
  };
}

export const sleep = ms => new Promise(done => setTimeout(done, ms));

// The share of one core the page's tasks took over the next `seconds`.
export async function cpuShare(page, seconds) {
  const before = (await page.metrics()).TaskDuration;
  await sleep(seconds * 1000);
  return ((await page.metrics()).TaskDuration - before) / seconds;
}
