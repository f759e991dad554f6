// Driving Zwirbel's web page in a real browser of one of three engines, the same way
// in each: Chromium (Debian's chromium) and Firefox (Debian's firefox-esr, over
// WebDriver BiDi) through puppeteer-core, WebKit (WebKitGTK's MiniBrowser) through
// W3C WebDriver to WebKitWebDriver under an Xvfb of its own. The site is served by a
// server of the test's own; the headless machine's pictures are compared with the
// canvas; keys, mouse and touch are the engine's own input events. Used by the
// browser tests and the web benchmarks.
//
// The API, the same in every engine:
//
//   startRun(what, script, minutes) -> [siteDir, zwirbel, workDir, nodeDir]
//     The command line `node SCRIPT [--engine=chromium|firefox|webkit] SITE_DIR
//     ZWIRBEL_BINARY WORK_DIR NODE_DIR`; a run that hangs or throws fails.
//   besideSites() -> the sites of other builds a benchmark measures in turns with this
//     one (--beside=SITE_DIR, as often as wanted), taken out before startRun.
//   Engine: the engine of this run ("chromium", "firefox" or "webkit").
//   lacks(need, engine = Engine) -> why the engine's automation cannot do `need` (one of
//     Needs), or "".
//   checks(what) -> { check(name, body, needs = []), finish() }
//     A check that needs what the engine's automation lacks is skipped, with the reason.
//   headlessPictures(zwirbel, script, dir) -> name => base64 PNG of the headless run.
//   startBrowser(nodeDir, siteDir, extraFiles = {}, { touch, downloads, engine } = {}) -> browser
//     engine: the run's Engine unless given (a benchmark's comparison of engines);
//     touch: the browser is a touch screen's (pages get touch input and say so);
//     downloads: the folder downloads land in (see page.download).
//     browser.engine, browser.site: the site's address; browser.serveFrom(dir): another build from now on;
//     browser.stopServing(): the network gone; browser.close().
//     browser.puppeteer: puppeteer's Browser (Chromium, Firefox), for what only one has.
//   openPage(browser, url, { viewport, before, fresh, cpuSlowdown }) -> page
//     viewport { width, height, deviceScaleFactor } in CSS pixels (default 1400 x 1000);
//     before: a function run in the page before its own scripts (not in WebKit:
//     lacks("script before the page")); fresh: in a context of its own, nothing cached;
//     cpuSlowdown: the page's CPU slowed that many times from its loading on, as a slow
//     phone's (lacks("CPU slowdown")).
//     The page's clock stands at noon on 1 May 2024, as the headless machine's does.
//   page.engine, page.puppeteer (puppeteer's Page, or null in WebKit)
//   page.evaluate(fn, ...args): fn's source run in the page with JSON arguments; its
//     (awaited) result as JSON.
//   page.waitFor(fn, { timeout = 10000 } = {}, ...args): until fn gives a true value.
//   page.waitForSelector(selector, { timeout }), page.$eval(selector, fn, ...args) (fn of
//   the element), page.$$eval(selector, fn, ...args) (fn of an array of them),
//   page.title(), page.goto(url), page.reload(), page.close(),
//   page.setViewport(viewport), page.viewport(), page.screenshot() -> PNG Buffer of the page
//     (WebKit: the window sized to give the page that size, at a device pixel ratio of 1).
//   page.press(key), page.keyDown(key), page.keyUp(key): a key by its KeyboardEvent
//     code name ("Enter", "F10", "Numpad6", "Control", ...); a key WebDriver has none
//     for (PrintScreen) as the page's own key events, in Firefox and WebKit.
//   page.typeText(text): each character as a key of a German keyboard (ü is on "BracketLeft").
//   page.insertText(text): text from the device's keyboard into the focused field;
//   page.composeText(steps, committed): a composition there, as an input method makes it.
//   page.clickAt(x, y), page.moveTo(x, y), page.tapAt(x, y): CSS pixels of the page.
//   page.click(selector), page.tap(selector): in the middle of the element.
//   page.control(name, role = "button") -> { box(), click(), tap() } or null: a control
//     found by its accessible name and role, as the engine's accessibility tree gives
//     them (a hidden one has none: box() null or no control).
//   page.console() -> [{ type, text }]: the console of the document shown (since the
//     last navigation) and its uncaught errors: as the protocol reports them in
//     Chromium and Firefox (the engine's own messages too), as the page's console
//     calls and error events give them in WebKit.
//   page.download(action, pattern) -> { name, bytes }: the file (its name matching
//     pattern) the page offers after action, taken out of the download folder.
//   page.chooseFile(action, path): the file the page's file picker gets after action.
//   clickPixel, pointAtPixel, tapPixel(page, x, y): at screen pixel (x, y) of the canvas.
//   walkFromLogo(page, pictures, keepDir, { name, to = "difficulty" }): from the logo by
//     keys and clicks, each step awaiting the headless machine's picture of it (pictures
//     as headlessPictures gives them: "logo", "name-entry", "main-menu", "difficulty"):
//     Enter to the name entry (where to = "name-entry" stops), `name` typed and Enter
//     to the main menu (to = "main-menu"), "Neues Spiel" to the difficulty menu.
//   Upright, Lying: a phone's viewports (390 x 844 and 844 x 390 at a pixel ratio of 3).
//   canvasDifference, expectPicture, pictureLayout, whyNotFilled, typeText, snakeHeading,
//   connectGamepad, setGamepad, cpuShare, sleep: see each.
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer as createNetServer } from "node:net";
import { basename, extname, join, normalize, resolve } from "node:path";
import { createRequire } from "node:module";

const Engines = ["chromium", "firefox", "webkit"];
const engineOption = process.argv.find(argument => argument.startsWith("--engine="));
export const Engine = engineOption ? engineOption.slice("--engine=".length) : "chromium";

// What a check may need beyond the page, and the engines whose automation lacks it.
const Lacking = {
  "touch": { webkit: "WebKitGTK's WebDriver has no touch input (it sends a touch pointer's actions as the mouse's)" },
  "script before the page": { webkit: "classic WebDriver runs no script before the page's own" },
  "GIF frames": { webkit: "the test takes a GIF's frames apart with WebCodecs' ImageDecoder, which WebKitGTK lacks" },
  "input method": { firefox: "only Chromium's DevTools protocol composes text as an input method does",
                    webkit: "only Chromium's DevTools protocol composes text as an input method does" },
  "task metrics": { firefox: "only Chromium's DevTools protocol measures the page's task time",
                    webkit: "only Chromium's DevTools protocol measures the page's task time" },
  "installability": { firefox: "only Chromium's DevTools protocol reports the manifest's installability",
                      webkit: "only Chromium's DevTools protocol reports the manifest's installability" },
  "fresh context": { webkit: "WebKitGTK's WebDriver has one browsing session" },
  "safe area": { firefox: "only Chromium's DevTools protocol sets a notch's safe-area insets",
                 webkit: "only Chromium's DevTools protocol sets a notch's safe-area insets" },
  "CPU slowdown": { firefox: "only Chromium's DevTools protocol slows the page's CPU",
                    webkit: "only Chromium's DevTools protocol slows the page's CPU" },
};
export const Needs = Object.keys(Lacking);
export function lacks(need, engine = Engine) {
  if (!(need in Lacking)) throw new Error(`no such need: ${need}`);
  return Lacking[need][engine] ?? "";
}

// The command line of a run, [--engine=NAME] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
// (where npm has installed puppeteer-core), as absolute paths. Whatever stops the run
// early fails it, with a reason; so does a run that hangs.
export function besideSites() {
  const option = "--beside=";
  const besides = process.argv.filter(argument => argument.startsWith(option))
    .map(argument => resolve(argument.slice(option.length)));
  process.argv = process.argv.filter(argument => !argument.startsWith(option));
  return besides;
}

export function startRun(what, script, minutes) {
  const paths = process.argv.slice(2).filter(argument => argument !== engineOption);
  if (paths.length !== 4 || !Engines.includes(Engine)) {
    console.error(`usage: node ${script} [--engine=${Engines.join("|")}] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR`);
    process.exit(2);
  }
  const stop = reason => {
    console.log(`${what} (${Engine}): could not run to the end: ${reason}`);
    process.exit(1);
  };
  process.on("uncaughtException", error => stop(error.message));
  process.on("unhandledRejection", error => stop(error && error.message));
  setTimeout(() => stop(`no end after ${minutes} minutes`), minutes * 60000).unref();
  return paths.map(path => resolve(path));
}

// The pictures of a script played by the headless machine, from noon on 1 May 2024.
export function headlessPictures(zwirbel, script, dir) {
  mkdirSync(dir, { recursive: true });
  execFileSync(zwirbel, ["--headless", "--clock", "2024-05-01 12:00:00", "--script", script],
               { cwd: dir, stdio: ["ignore", "ignore", "inherit"] });
  return name => readFileSync(join(dir, name + ".png")).toString("base64");
}

// What the test's server puts into every page it serves, before the page's own
// scripts: the clock at noon on 1 May 2024 and the keys left to the browser; where
// the engine's automation does not report the console (WebKit), the console and
// uncaught errors kept for page.console(), and where it cannot take a download or a
// file picker, the page's own offer of them.
function pageHooks(engine) {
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
  if (engine !== "webkit") return;
  globalThis.pageConsole = [];
  for (const type of ["log", "info", "warn", "error"]) {
    const real = console[type];
    console[type] = (...args) => {
      pageConsole.push({ type, text: args.map(String).join(" ") });
      real.apply(console, args);
    };
  }
  addEventListener("error", event => pageConsole.push({ type: "error", text: `uncaught: ${event.message}` }));
  addEventListener("unhandledrejection", event =>
    pageConsole.push({ type: "error", text: `unhandled rejection: ${event.reason}` }));
  globalThis.offeredFiles = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.download) return click.call(this);
    const name = this.download;
    fetch(this.href).then(response => response.arrayBuffer()).then(bytes => {
      let text = "";
      for (const byte of new Uint8Array(bytes)) text += String.fromCharCode(byte);
      offeredFiles.push({ name, base64: btoa(text) });
    });
  };
  const open = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function () {
    if (this.type !== "file") return open.call(this);
    globalThis.openedPicker = this;
  };
}

// A free port on 127.0.0.1.
function freePort() {
  return new Promise((done, failed) => {
    const probe = createNetServer();
    probe.on("error", failed);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

// The site on a local server (extraFiles: more paths, each to its file), and the browser.
export async function startBrowser(nodeDir, siteDir, extraFiles = {},
                                   { touch = false, downloads = null, engine = Engine } = {}) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".png": "image/png", ".webmanifest": "application/manifest+json" };
  const hooks = Buffer.from(`<script>(${pageHooks})(${JSON.stringify(engine)});</script>`);
  let root = siteDir;
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = extraFiles[path] || join(root, path === "/" ? "index.html" : path);
    try {
      let body = readFileSync(file);
      if (extname(file) === ".html") {
        const head = body.indexOf("<head>") + "<head>".length;
        body = Buffer.concat([body.subarray(0, head), hooks, body.subarray(head)]);
      }
      response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise(done => server.listen(0, "127.0.0.1", done));
  const site = `http://127.0.0.1:${server.address().port}/`;
  const browser = engine === "webkit" ? await WebKit.start() : await launchPuppeteer(nodeDir, { engine, touch, downloads });
  let serving = true;
  const stopServing = () => {
    if (!serving) return;
    serving = false;
    server.close();
    server.closeAllConnections();
  };
  return Object.assign(browser, {
    engine, site, touch, downloads,
    serveFrom(dir) {
      root = dir;
    },
    stopServing,
    async close() {
      await browser.quit();
      stopServing();
    },
  });
}

// Chromium or Firefox through puppeteer-core, never a downloaded browser.
async function launchPuppeteer(nodeDir, { engine, touch, downloads }) {
  const puppeteer = createRequire(resolve(nodeDir, "package.json"))("puppeteer-core");
  let launched;
  if (engine === "chromium") {
    launched = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      headless: true,
      // As root in CI: no sandbox; a container's small /dev/shm is not used.
      args: ["--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--window-size=1400,1000"],
    });
    if (downloads) {
      const cdp = await launched.target().createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    }
  } else {
    // Firefox's touch screen and download folder are the settings of the browser.
    const touchScreen = { "dom.w3c_touch_events.enabled": 1, "dom.maxtouchpoints.testing.value": 5,
                          "ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1 };
    const downloadFolder = { "browser.download.folderList": 2, "browser.download.dir": downloads,
                             "browser.download.useDownloadDir": true,
                             "browser.download.always_ask_before_handling_new_types": false,
                             "browser.download.start_downloads_in_tmp_dir": true,
                             "browser.download.alwaysOpenPanel": false };
    launched = await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
      headless: true,
      extraPrefsFirefox: { ...(touch ? touchScreen : {}), ...(downloads ? downloadFolder : {}) },
    });
  }
  return {
    puppeteer: launched,
    async newPage(fresh) {
      const context = fresh ? await launched.createBrowserContext() : null;
      return new PuppeteerPage(await (context ?? launched).newPage(), context, engine);
    },
    quit: () => launched.close(),
  };
}

// A new page of the browser whose clock stands at noon on 1 May 2024, as the headless
// machine's does (the time played is then 0 minutes in both).
export async function openPage(browser, url,
                               { viewport = { width: 1400, height: 1000, deviceScaleFactor: 1 }, before, fresh,
                                 cpuSlowdown } = {}) {
  for (const [asked, need] of [[before, "script before the page"], [fresh, "fresh context"],
                               [cpuSlowdown, "CPU slowdown"]]) {
    if (asked && lacks(need, browser.engine)) throw new Error(lacks(need, browser.engine));
  }
  const page = await browser.newPage(fresh);
  page.browser = browser;
  await page.setViewport(viewport);
  if (before) await page.puppeteer.evaluateOnNewDocument(before);
  if (cpuSlowdown) await page.puppeteer.emulateCPUThrottling(cpuSlowdown);
  await page.goto(url);
  return page;
}

// What the pages of every engine do alike, over the engine's evaluate and input.
class Page {
  constructor(engine) {
    this.engine = engine;
  }

  // fn and its JSON arguments as an expression the page evaluates, its result made
  // JSON in the page, so that every engine's protocol gives the same value.
  static expression(fn, args) {
    return `Promise.resolve((${fn})(...${JSON.stringify(args)}))
              .then(value => value === undefined ? null : JSON.parse(JSON.stringify(value)))`;
  }

  async waitFor(fn, { timeout = 10000 } = {}, ...args) {
    const until = Date.now() + timeout;
    for (;;) {
      // A page between two documents has none to evaluate in: then again.
      const value = await this.evaluate(fn, ...args).catch(() => false);
      if (value) return value;
      if (Date.now() > until) throw new Error(`waited ${timeout} ms in vain for ${String(fn).slice(0, 120)}`);
      await sleep(50);
    }
  }

  waitForSelector(selector, options) {
    return this.waitFor(selector => !!document.querySelector(selector), options, selector);
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(new Function("selector", "args", `return (${fn})([...document.querySelectorAll(selector)], ...args);`),
                         selector, args);
  }

  $eval(selector, fn, ...args) {
    return this.evaluate(new Function("selector", "args", `return (${fn})(document.querySelector(selector), ...args);`),
                         selector, args);
  }

  title() {
    return this.evaluate(() => document.title);
  }


  // A composition in the focused field, as an input method makes it: its text at each
  // step, then the text committed. Where only Chromium's protocol composes
  // (lacks("input method")), the composition and input events the engine would send.
  composeText(steps, committed) {
    return this.evaluate((steps, committed) => {
      const field = document.activeElement;
      field.dispatchEvent(new CompositionEvent("compositionstart", { data: "" }));
      for (const data of steps) {
        field.dispatchEvent(new CompositionEvent("compositionupdate", { data }));
        field.dispatchEvent(new InputEvent("input", { data, inputType: "insertCompositionText", isComposing: true }));
      }
      field.dispatchEvent(new CompositionEvent("compositionupdate", { data: committed }));
      field.dispatchEvent(new CompositionEvent("compositionend", { data: committed }));
      field.dispatchEvent(new InputEvent("input", { data: committed, inputType: "insertCompositionText" }));
    }, steps, committed);
  }

  // A key that WebDriver's key table lacks: the page's own key events, where the
  // browser would send them (the focused element, or the page).
  keyEvent(key, type) {
    return this.evaluate((key, type) => {
      const target = document.activeElement ?? document.body;
      target.dispatchEvent(new KeyboardEvent(type, { key, code: key, bubbles: true, cancelable: true }));
    }, key, type);
  }

  async typeText(text) {
    for (const character of text) {
      if (GermanKeys[character]) await this.typeGermanKey(character, GermanKeys[character]);
      else await this.typeCharacter(character);
    }
  }

  // The middle of an element, in CSS pixels of the page.
  async middleOf(selector) {
    const box = await this.$eval(selector, element => {
      if (!element) return null;
      const rect = element.getBoundingClientRect();
      return [rect.left + rect.width / 2, rect.top + rect.height / 2];
    });
    if (!box) throw new Error(`no ${selector} in the page`);
    return box;
  }

  async click(selector) {
    await this.clickAt(...await this.middleOf(selector));
  }

  async tap(selector) {
    await this.tapAt(...await this.middleOf(selector));
  }

  // A control by its accessible name and role: found by the engine's own accessibility
  // tree, in the box the page gives it.
  async control(name, role = "button") {
    // ARIA 1.3's "image" is the "img" of before: the engines' trees say either.
    let found = null;
    for (const synonym of role === "img" ? ["img", "image"] : [role]) found ??= await this.findControl(name, synonym);
    if (!found) return null;
    const page = this;
    return {
      box: () => found.box(),
      async click() {
        const box = await found.box();
        await page.clickAt(box.x + box.width / 2, box.y + box.height / 2);
      },
      async tap() {
        const box = await found.box();
        await page.tapAt(box.x + box.width / 2, box.y + box.height / 2);
      },
    };
  }
}

// The characters of the session's texts that are elsewhere on a German keyboard than
// on puppeteer's US one: by their KeyboardEvent code.
const GermanKeys = { "ü": "BracketLeft", "ö": "Semicolon", "ä": "Quote", "ß": "Minus" };

class PuppeteerPage extends Page {
  constructor(page, context, engine) {
    super(engine);
    this.puppeteer = page;
    this.context = context;
    this.touch = false;
    // The console of the document now shown, as the engine reports it: the page's
    // own lines, the engine's messages and uncaught errors.
    this.messages = [];
    page.on("console", message => this.messages.push({ type: message.type(), text: message.text() }));
    page.on("pageerror", error => {
      console.log(`page error: ${error.message}`);
      this.messages.push({ type: "error", text: `uncaught: ${error.message}` });
    });
    page.on("framenavigated", frame => {
      if (frame === page.mainFrame()) this.messages = [];
    });
  }

  async console() {
    return this.messages;
  }

  evaluate(fn, ...args) {
    return this.puppeteer.evaluate(Page.expression(fn, args));
  }

  goto(url) {
    return this.puppeteer.goto(url);
  }

  reload() {
    return this.puppeteer.reload();
  }

  async close() {
    await this.puppeteer.close();
    if (this.context) await this.context.close();
  }

  // A page of a touch screen's browser is a phone's in Chromium (Firefox's touch
  // screen is its browser's setting).
  async setViewport({ width, height, deviceScaleFactor = 1 }) {
    const phone = this.browser.touch && this.engine === "chromium" ? { isMobile: true, hasTouch: true } : {};
    await this.puppeteer.setViewport({ width, height, deviceScaleFactor, ...phone });
  }

  viewport() {
    return this.puppeteer.viewport();
  }

  async screenshot() {
    return Buffer.from(await this.puppeteer.screenshot({ encoding: "base64" }), "base64");
  }

  async press(key) {
    await this.keyDown(key);
    await this.keyUp(key);
  }

  keyDown(key) {
    if (this.engine === "firefox" && !(key in WebDriverKeys) && key.length > 1) return this.keyEvent(key, "keydown");
    return this.puppeteer.keyboard.down(key);
  }

  keyUp(key) {
    if (this.engine === "firefox" && !(key in WebDriverKeys) && key.length > 1) return this.keyEvent(key, "keyup");
    return this.puppeteer.keyboard.up(key);
  }

  typeCharacter(character) {
    return this.puppeteer.keyboard.type(character);
  }

  // Chromium: the key on its code, as a German layout sends it; Firefox's WebDriver
  // input takes the character as the key's value.
  async typeGermanKey(character, code) {
    if (this.engine !== "chromium") return this.puppeteer.keyboard.type(character);
    const client = await this.puppeteer.createCDPSession();
    await client.send("Input.dispatchKeyEvent", { type: "keyDown", key: character, code, text: character,
                                                  unmodifiedText: character });
    await client.send("Input.dispatchKeyEvent", { type: "keyUp", key: character, code });
    await client.detach();
  }

  async insertText(text) {
    if (this.engine === "chromium") {
      const client = await this.puppeteer.createCDPSession();
      await client.send("Input.insertText", { text });
      await client.detach();
    } else {
      await this.evaluate(text => document.execCommand("insertText", false, text), text);
    }
  }

  async composeText(steps, committed) {
    if (this.engine !== "chromium") return super.composeText(steps, committed);
    const client = await this.puppeteer.createCDPSession();
    for (const text of steps) {
      await client.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    }
    await client.send("Input.insertText", { text: committed });  // commits the composition
    await client.detach();
  }

  clickAt(x, y) {
    return this.puppeteer.mouse.click(x, y);
  }

  moveTo(x, y) {
    return this.puppeteer.mouse.move(x, y);
  }

  tapAt(x, y) {
    return this.puppeteer.touchscreen.tap(x, y);
  }

  async findControl(name, role) {
    const handle = await this.puppeteer.$(`::-p-aria([name="${name}"][role="${role}"])`);
    return handle && { box: () => handle.boundingBox() };
  }

  // Chromium's and Firefox's downloads land in the browser's folder; each awaited one
  // is taken out of it, written whole.
  async download(action, pattern) {
    const folder = this.browser.downloads;
    if (!folder) throw new Error("the browser was started without a download folder");
    const partial = file => /\.(crdownload|part)$/.test(file);
    await action();
    for (const until = Date.now() + 20000; Date.now() < until; await sleep(100)) {
      const files = readdirSync(folder);
      const name = files.find(file => pattern.test(file) && !partial(file));
      if (name && !files.some(partial) && statSync(join(folder, name)).size > 0) {
        await sleep(200);
        const bytes = readFileSync(join(folder, name));
        rmSync(join(folder, name));
        return { name, bytes };
      }
    }
    throw new Error(`no download like ${pattern}`);
  }

  async chooseFile(action, path) {
    const [chooser] = await Promise.all([this.puppeteer.waitForFileChooser(), action()]);
    await chooser.accept([path]);
  }
}

// W3C WebDriver's key values of the keys the tests press.
const WebDriverKeys = {
  Backspace: "\uE003", Tab: "\uE004", Enter: "\uE007", Shift: "\uE008", Control: "\uE009", Alt: "\uE00A",
  Pause: "\uE00B", Escape: "\uE00C", Space: "\uE00D", PageUp: "\uE00E", PageDown: "\uE00F", End: "\uE010",
  Home: "\uE011", ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
  Insert: "\uE016", Delete: "\uE017",
  ...Object.fromEntries(Array.from({ length: 10 }, (_, n) => [`Numpad${n}`, String.fromCharCode(0xE01A + n)])),
  ...Object.fromEntries(Array.from({ length: 12 }, (_, n) => [`F${n + 1}`, String.fromCharCode(0xE031 + n)])),
};
function webDriverKey(key) {
  const value = WebDriverKeys[key] ?? (key.length === 1 ? key : undefined);
  if (value === undefined) throw new Error(`WebDriver has no key ${key}`);
  return value;
}

// WebKitGTK's MiniBrowser through WebKitWebDriver, on an Xvfb of its own: one session,
// each page a window of it (a tab in the background would be a hidden page, its
// timers and frames held back).
class WebKit {
  static async start() {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                       { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    const display = await new Promise((done, failed) => {
      let said = "";
      xvfb.stdio[3].on("data", data => {
        said += data;
        if (said.includes("\n")) done(":" + said.trim());
      });
      xvfb.on("exit", code => failed(new Error(`Xvfb ended with ${code}`)));
    });
    const binary = process.env.WEBKIT_MINIBROWSER || miniBrowser();
    // A port taken between the probe and the driver's start: another one. The driver and
    // the browser in a session of their own, as puppeteer starts chromium and firefox,
    // so that the scheduler shares the CPU among the engines alike, whatever else runs
    // in the test's session (scripts/test-under-load.sh's busy loops).
    for (let attempt = 1; ; ++attempt) {
      const port = await freePort();
      const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"],
                           { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "ignore", "inherit"],
                             detached: true });
      const ended = new Promise(done => driver.on("exit", () => done(null)));
      const address = `http://127.0.0.1:${port}`;
      const session = await Promise.race([ended, (async () => {
        for (;;) {
          const answer = await fetch(`${address}/status`).then(response => response.json()).catch(() => null);
          if (answer?.value?.ready) return webDriverCall(address, "POST", "/session", { capabilities: { alwaysMatch: {
            "webkitgtk:browserOptions": { binary, args: ["--automation"] } } } });
          await sleep(50);
        }
      })()]);
      if (session) {
        const webkit = new WebKit(`${address}/session/${session.sessionId}`, driver, xvfb);
        await webkit.call("POST", "/timeouts", { script: 120000, pageLoad: 60000 });
        webkit.firstTab = await webkit.call("GET", "/window");
        process.on("exit", () => webkit.kill());
        return webkit;
      }
      if (attempt === 3) {
        xvfb.kill();
        throw new Error("WebKitWebDriver did not start");
      }
    }
  }

  constructor(session, driver, xvfb) {
    this.session = session;
    this.driver = driver;
    this.xvfb = xvfb;
    this.current = null;
    this.puppeteer = null;
  }

  call(method, path, body) {
    return webDriverCall(this.session, method, path, body);
  }

  // The tab that the next command goes to.
  async use(tab) {
    if (this.current === tab) return;
    await this.call("POST", "/window", { handle: tab });
    this.current = tab;
  }

  async newPage() {
    // The session's first window is the first page's; later pages get windows of their own.
    let tab = this.firstTab;
    this.firstTab = null;
    if (!tab) tab = (await this.call("POST", "/window/new", { type: "window" })).handle;
    return new WebKitPage(this, tab);
  }

  async quit() {
    await this.call("DELETE", "").catch(() => {});
    this.kill();
  }

  kill() {
    this.driver.kill();
    this.xvfb.kill();
  }
}

async function webDriverCall(address, method, path, body) {
  const response = await fetch(address + path, {
    method, headers: { "Content-Type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
  return answer.value;
}

function miniBrowser() {
  for (const triplet of readdirSync("/usr/lib")) {
    const path = join("/usr/lib", triplet, "webkit2gtk-4.1", "MiniBrowser");
    if (existsSync(path)) return path;
  }
  throw new Error("no MiniBrowser (Debian's webkit2gtk-driver brings it)");
}

class WebKitPage extends Page {
  constructor(webkit, tab) {
    super("webkit");
    this.webkit = webkit;
    this.tab = tab;
    this.puppeteer = null;
    this.size = null;
  }

  async call(method, path, body) {
    await this.webkit.use(this.tab);
    return this.webkit.call(method, path, body);
  }

  async evaluate(fn, ...args) {
    const script = `const done = arguments[0];
      Promise.resolve().then(() => ${Page.expression(fn, args)})
        .then(value => done({ value }),
              error => done({ error: String(error && error.stack || error) }));`;
    const answer = await this.call("POST", "/execute/async", { script, args: [] });
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  }

  goto(url) {
    return this.call("POST", "/url", { url });
  }

  console() {
    return this.evaluate(() => globalThis.pageConsole ?? []);
  }

  reload() {
    return this.call("POST", "/refresh", {});
  }

  async close() {
    const tabs = await this.call("GET", "/window/handles");
    if (tabs.length === 1) {
      // The session's last window stays for the next page, on a blank page.
      await this.goto("about:blank");
      this.webkit.firstTab = this.tab;
      return;
    }
    await this.call("DELETE", "/window");
    // WebDriver keeps no current window after closing it, and a new window needs one:
    // another page left open (by a check that failed) is made current.
    const left = tabs.find(tab => tab !== this.tab);
    await this.webkit.call("POST", "/window", { handle: left });
    this.webkit.current = left;
  }

  // The window made as large as gives the page this size (the browser's own bar
  // takes the rest).
  async setViewport({ width, height }) {
    let window = { width, height };
    for (let attempt = 0; attempt < 3; ++attempt) {
      const [was, before] = [await this.call("GET", "/window/rect"), await this.evaluate(() => [innerWidth, innerHeight])];
      const resized = await this.call("POST", "/window/rect", window);
      // The page learns its new size after the window has it, on a busy machine a
      // moment later: corrected by the size it had before, the next window would be
      // wrong (lying down after upright, even of a negative height).
      const inner = await this.evaluate(([width, height]) => new Promise(done => {
        const until = performance.now() + 2000;
        const look = () => {
          if (innerWidth !== width || innerHeight !== height || performance.now() > until) done([innerWidth, innerHeight]);
          else setTimeout(look, 10);
        };
        look();
      }), resized.width !== was.width || resized.height !== was.height ? before : [-1, -1]);
      if (inner[0] === width && inner[1] === height) break;
      window = { width: window.width + width - inner[0], height: window.height + height - inner[1] };
    }
    this.size = { width, height };
  }

  viewport() {
    return this.size;
  }

  async screenshot() {
    return Buffer.from(await this.call("GET", "/screenshot"), "base64");
  }

  keyActions(actions) {
    return this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  async press(key) {
    await this.keyDown(key);
    await this.keyUp(key);
  }

  keyDown(key) {
    if (!(key in WebDriverKeys) && key.length > 1) return this.keyEvent(key, "keydown");
    return this.keyActions([{ type: "keyDown", value: webDriverKey(key) }]);
  }

  keyUp(key) {
    if (!(key in WebDriverKeys) && key.length > 1) return this.keyEvent(key, "keyup");
    return this.keyActions([{ type: "keyUp", value: webDriverKey(key) }]);
  }

  typeCharacter(character) {
    return this.press(character);
  }

  typeGermanKey(character) {
    return this.press(character);
  }

  insertText(text) {
    return this.evaluate(text => document.execCommand("insertText", false, text), text);
  }

  pointer(actions) {
    return this.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse",
                                                       parameters: { pointerType: "mouse" }, actions }] });
  }

  clickAt(x, y) {
    return this.pointer([{ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" },
                         { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  }

  moveTo(x, y) {
    return this.pointer([{ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" }]);
  }

  tapAt() {
    throw new Error(lacks("touch"));
  }

  // Every button of the page, and the one whose accessible name and role the engine's
  // accessibility tree gives as asked.
  async findControl(name, role) {
    const elements = await this.call("POST", "/elements", { using: "css selector",
                                                           value: "button, [role], input, a" });
    for (const element of elements) {
      const id = Object.values(element)[0];
      // An element outside the accessibility tree (hidden) has no role to give.
      if (await this.call("GET", `/element/${id}/computedrole`).catch(() => null) !== role) continue;
      if (await this.call("GET", `/element/${id}/computedlabel`).catch(() => null) !== name) continue;
      return {
        box: async () => {
          const rect = await this.call("GET", `/element/${id}/rect`);
          const shown = await this.call("GET", `/element/${id}/displayed`);
          return shown ? rect : null;
        },
      };
    }
    return null;
  }

  // WebKit's downloads: the bytes of the file the page offers, taken where it offers
  // them (MiniBrowser would ask where to save it).
  async download(action, pattern) {
    await action();
    const offered = await this.waitFor(pattern => {
      const index = offeredFiles.findIndex(file => new RegExp(pattern).test(file.name));
      return index >= 0 && offeredFiles.splice(index, 1)[0];
    }, { timeout: 20000 }, pattern.source);
    return { name: offered.name, bytes: Buffer.from(offered.base64, "base64") };
  }

  // WebKit's file picker: the file given to the picker the page opens, as its change event.
  async chooseFile(action, path) {
    await this.evaluate(() => { globalThis.openedPicker = null; });
    await action();
    await this.waitFor(() => !!globalThis.openedPicker);
    await this.evaluate((name, base64) => {
      const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      openedPicker.files = transfer.files;
      openedPicker.dispatchEvent(new Event("change"));
    }, basename(path), readFileSync(path).toString("base64"));
  }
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
  while ((differing = await canvasDifference(page, png).catch(() => -2)) !== 0) {
    if (Date.now() > until) {
      const shown = await page.evaluate(() => document.getElementById("canvas").toDataURL());
      const file = join(keepDir, `shown-${page.engine}-${name}.png`);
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
  await page.clickAt(...await pagePoint(page, x, y));
}

// The mouse moved onto screen pixel (x, y).
export async function pointAtPixel(page, x, y) {
  await page.moveTo(...await pagePoint(page, x, y));
}

// A finger's tap on screen pixel (x, y).
export async function tapPixel(page, x, y) {
  await page.tapAt(...await pagePoint(page, x, y));
}

const WalkSteps = ["name-entry", "main-menu", "difficulty"];
export async function walkFromLogo(page, pictures, keepDir, { name, to = "difficulty" }) {
  if (!WalkSteps.includes(to)) throw new Error(`no such stop of the walk: ${to}`);
  const expectPictureOf = picture => expectPicture(page, pictures(picture), picture, keepDir);
  await expectPictureOf("logo");
  await page.press("Enter");
  await expectPictureOf("name-entry");
  if (to === "name-entry") return;
  await page.typeText(name);
  await page.press("Enter");
  await expectPictureOf("main-menu");
  if (to === "main-menu") return;
  await clickPixel(page, 320, 135);
  await expectPictureOf("difficulty");
}

export const Upright = { width: 390, height: 844, deviceScaleFactor: 3 };
export const Lying = { ...Upright, width: 844, height: 390 };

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

// Types text as on a German keyboard (see page.typeText).
export function typeText(page, text) {
  return page.typeText(text);
}

// Where the snake is heading: between two moments, where the arena's pixels came
// on, from where they went off (the snake keeps its length).
export async function snakeHeading(page) {
  const lit = () => page.evaluate(() => {
    const pixels = document.getElementById("canvas").getContext("2d").getImageData(0, 0, 640, 480).data;
    const on = new Uint8Array(640 * 480);
    for (let y = 12; y < 394; ++y) {  // inside the arena's frame
      for (let x = 12; x < 628; ++x) {
        const i = (y * 640 + x) * 4;
        on[y * 640 + x] = pixels[i] || pixels[i + 1] || pixels[i + 2] ? 1 : 0;
      }
    }
    return Array.from(on);
  });
  await sleep(500);
  const before = await lit();
  await sleep(800);
  const after = await lit();
  const centre = (from, to) => {
    let x = 0, y = 0, n = 0;
    for (let i = 0; i < from.length; ++i) {
      if (from[i] && !to[i]) {
        x += i % 640;
        y += Math.floor(i / 640);
        ++n;
      }
    }
    if (!n) throw new Error("the snake does not move");
    return [x / n, y / n];
  };
  const [onX, onY] = centre(after, before), [offX, offY] = centre(before, after);
  const [dx, dy] = [onX - offX, onY - offY];
  const length = Math.hypot(dx, dy);
  const sign = value => (Math.abs(value) < length / 3 ? 0 : Math.sign(value));
  return [sign(dx), sign(dy)];
}

// Plugs in a gamepad of the standard layout (mapping "standard") or another: a
// stand-in for the Gamepad API's pads, as no engine's automation has emulated ones.
// The first is then set by setGamepad.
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
  await page.waitFor(since => padSamples >= since + 2, { timeout: 20000 }, samples);
}

// Named checks of a test run: each passes, fails or, needing what this engine's
// automation lacks (see Needs), is skipped with the reason; finish() ends the run
// with the count ("what (engine): N passed, M failed, K skipped") and its exit code.
export function checks(what) {
  const results = [];
  return {
    async check(name, body, needs = []) {
      const why = needs.map(need => lacks(need)).filter(Boolean);
      if (why.length) {
        results.push("skipped");
        console.log(`SKIP ${name}: ${why.join("; ")}`);
        return;
      }
      try {
        await body();
        results.push("passed");
        console.log(`PASS ${name}`);
      } catch (error) {
        results.push("failed");
        console.log(`FAIL ${name}: ${error.message}`);
      }
    },
    finish() {
      const count = result => results.filter(r => r === result).length;
      console.log(`${what} (${Engine}): ${count("passed")} passed, ${count("failed")} failed, ${count("skipped")} skipped`);
      process.exit(count("failed") ? 1 : 0);
    },
  };
}

export const sleep = ms => new Promise(done => setTimeout(done, ms));

// Asks `reason` (an async function that says what is wrong, or "") again until it
// says nothing or `timeoutMs` has passed; its last word. A busy machine may take
// its time to show a change: a check waits for it, never for a fixed time.
export async function settled(reason, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const why = await reason();
    if (!why || Date.now() > until) return why;
    await sleep(50);
  }
}

// The share of one core the page's tasks took over the next `seconds` (Chromium:
// lacks("task metrics")).
export async function cpuShare(page, seconds) {
  const before = (await page.puppeteer.metrics()).TaskDuration;
  await sleep(seconds * 1000);
  return ((await page.puppeteer.metrics()).TaskDuration - before) / seconds;
}
