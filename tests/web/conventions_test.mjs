// What an iPhone or iPad, a screen reader and a careful browser expect of the page,
// in each engine (page_driver.mjs): the home screen's icon and tags, the notch and the
// browser's bars, no zoom on a double tap, full screen only where there is one, the
// wake lock only where it exists; a heading, landmarks, names that say what is shown
// and what a button does, axe-core's audit on a phone; and a console without errors.
//   node conventions_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, expectPicture, headlessPictures, openPage, sleep, startBrowser, startRun } from "./page_driver.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("conventions tests", "tests/web/conventions_test.mjs", 6);

const here = dirname(fileURLToPath(import.meta.url));
rmSync(workDir, { recursive: true, force: true });
const pictures = headlessPictures(zwirbel, join(here, "session.zws"), join(workDir, "expected"));
const downloads = join(workDir, "downloads");
mkdirSync(downloads, { recursive: true });
const touchScreen = await startBrowser(nodeDir, siteDir, {}, { touch: true });
const desktop = await startBrowser(nodeDir, siteDir, {}, { downloads });
const { site } = desktop;

const { check, finish } = checks("conventions tests");
const expectPictureOf = (page, name) => expectPicture(page, pictures(name), name, workDir);
const Upright = { width: 390, height: 844, deviceScaleFactor: 3 };
const Lying = { ...Upright, width: 844, height: 390 };
const errorsIn = async page => (await page.console()).filter(line => line.type === "error").map(line => line.text);
const noErrorIn = async page => {
  const errors = await errorsIn(page);
  if (errors.length) throw new Error(`the console shows errors: ${JSON.stringify(errors)}`);
};

// The home screen: the icon drawn by the program's device, the app's tags.
await check("an iPhone's home screen gets an app: the 180 px icon the device draws, standalone, named, the status bar over the page", async () => {
  const page = await openPage(desktop, site);
  const head = await page.evaluate(async () => {
    const icon = document.querySelector("link[rel=apple-touch-icon]");
    const bytes = icon ? new Uint8Array(await (await fetch(icon.href)).arrayBuffer()) : [];
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    return { icon: btoa(text), meta: Object.fromEntries([...document.querySelectorAll("meta[name]")].map(m => [m.name, m.content])) };
  });
  const want = { "apple-mobile-web-app-capable": "yes", "mobile-web-app-capable": "yes",
                 "apple-mobile-web-app-title": "Zwirbel", "apple-mobile-web-app-status-bar-style": "black-translucent" };
  for (const [name, content] of Object.entries(want)) {
    if (head.meta[name] !== content) throw new Error(`<meta name="${name}"> is "${head.meta[name]}"`);
  }
  const drawn = join(workDir, "icon-180.png");
  execFileSync(join(dirname(zwirbel), "icon_render"), ["180", drawn]);
  if (!Buffer.from(head.icon, "base64").equals(readFileSync(drawn))) throw new Error("the apple-touch-icon is not the drawn 180 px icon");
  await page.close();
});

await check("the page reaches beside the notch (viewport-fit=cover) and is as high as the dynamic viewport", async () => {
  const page = await openPage(touchScreen, site, { viewport: Upright });
  const found = await page.evaluate(() => {
    const stage = [...document.styleSheets].flatMap(sheet => [...sheet.cssRules]).find(rule => rule.selectorText === "#stage");
    return { viewport: document.querySelector("meta[name=viewport]").content, height: stage?.style.height,
             stage: document.getElementById("stage").getBoundingClientRect().height, inner: innerHeight };
  });
  if (!/(^|,)\s*viewport-fit=cover\s*(,|$)/.test(found.viewport)) throw new Error(`the viewport is "${found.viewport}"`);
  if (found.height !== "100dvh") throw new Error(`the stage's height is ${found.height}`);
  if (Math.abs(found.stage - found.inner) > 1) throw new Error(`the stage is ${found.stage} px high in ${found.inner}`);
  await page.close();
});

await check("beside a notch and above a home bar (their safe-area insets) every control and the picture stay clear of them", async () => {
  const page = await openPage(touchScreen, site, { viewport: Lying });
  await expectPictureOf(page, "logo");
  const insets = { top: 0, left: 47, right: 47, bottom: 21 };
  const client = await page.puppeteer.createCDPSession();
  await client.send("Emulation.setSafeAreaInsetsOverride", { insets });
  await sleep(300);
  const boxes = await page.evaluate(() => [...document.querySelectorAll("#stage button, #canvas")]
    .map(element => [element.getAttribute("aria-label") || element.id, element.getBoundingClientRect().toJSON()])
    .filter(([, box]) => box.width > 0));
  if (boxes.length < 10) throw new Error(`only ${boxes.length} controls are shown`);
  for (const [name, box] of boxes) {
    if (box.left < insets.left || box.right > Lying.width - insets.right || box.bottom > Lying.height - insets.bottom) {
      throw new Error(`"${name}" lies at ${box.left}-${box.right} x ${box.top}-${box.bottom}, in the insets`);
    }
  }
  await client.detach();
  await page.close();
}, ["safe area"]);

await check("a double tap zooms nothing: the page and its controls leave touches to the program", async () => {
  const page = await openPage(touchScreen, site, { viewport: Upright });
  // An element's touches pan or zoom only as far as it and each element around it allow.
  const loose = await page.evaluate(() => [...document.querySelectorAll("canvas, button")].filter(element => {
    for (let around = element; around; around = around.parentElement) {
      if (["none", "manipulation"].includes(getComputedStyle(around).touchAction)) return false;
    }
    return true;
  }).map(element => element.id || element.getAttribute("aria-label")));
  if (loose.length) throw new Error(`a double tap may zoom on ${loose.join(", ")}`);
  await page.close();
});

// Full screen where the page has it; the wake lock where it exists.
await check("without the Fullscreen API (an iPhone) no \"Vollbild\", but a line on the home screen's full-screen app", async () => {
  const page = await openPage(touchScreen, site, { viewport: Upright, before: () => {
    Object.defineProperty(Document.prototype, "fullscreenEnabled", { get: () => false, configurable: true });
  } });
  await expectPictureOf(page, "logo");
  const button = await page.control("Vollbild");
  if (button && await button.box()) throw new Error("\"Vollbild\" is offered");
  const line = await page.$eval("#notice", element => !element.hidden && element.textContent);
  if (!/„Zum Home-Bildschirm“/.test(line || "")) throw new Error(`the page says "${line}"`);
  await page.close();
}, ["script before the page"]);

await check("without a wake lock \"Vollbild\" goes full screen and back, the console without errors", async () => {
  const page = await openPage(desktop, site, { viewport: Lying });
  await expectPictureOf(page, "logo");
  await page.evaluate(() => {
    delete Navigator.prototype.wakeLock;
    delete navigator.wakeLock;
  });
  if (await page.evaluate(() => "wakeLock" in navigator)) throw new Error("the wake lock is still there");
  const vollbild = await page.control("Vollbild");
  if (!vollbild) throw new Error("no \"Vollbild\" where the Fullscreen API exists");
  await vollbild.click();
  await page.waitFor(() => !!document.fullscreenElement, { timeout: 5000 });
  await sleep(300);
  await vollbild.click();
  await page.waitFor(() => !document.fullscreenElement, { timeout: 5000 });
  await noErrorIn(page);
  await page.close();
});

// For screen readers: as the engine's accessibility tree gives the page.
await check("a heading, and every control in a landmark", async () => {
  const page = await openPage(desktop, site);
  const found = await page.evaluate(() => ({
    heading: document.querySelector("h1")?.textContent,
    outside: [...document.querySelectorAll("button, input, canvas:not([aria-hidden=true])")]
      .filter(element => !element.closest("main, nav, header, footer, aside, dialog, [role=region]"))
      .map(element => element.id || element.getAttribute("aria-label") || element.tagName),
  }));
  if (!/Zwirbel/.test(found.heading || "")) throw new Error(`the heading is "${found.heading}"`);
  if (found.outside.length) throw new Error(`outside the landmarks: ${found.outside.join(", ")}`);
  await page.close();
});

await check("the program's picture has a German name, as a picture", async () => {
  const page = await openPage(desktop, site);
  const label = await page.$eval("#canvas", canvas => canvas.getAttribute("aria-label"));
  if (!/Bildschirm des Spiels/.test(label || "")) throw new Error(`the canvas is named "${label}"`);
  if (!await page.control(label, "img")) throw new Error("the accessibility tree has no picture of that name");
  await page.close();
});

await check("\"Aufnahme\" is named as its text says: \"Aufnahme beenden\" while it records, \"Aufnahme\" again after", async () => {
  const page = await openPage(desktop, site);
  await expectPictureOf(page, "logo");
  const named = async (name, gone) => {
    for (const until = Date.now() + 5000; ; await sleep(100)) {
      if (await page.control(name) && !await page.control(gone)) return;
      if (Date.now() > until) throw new Error(`no button "${name}" alone`);
    }
  };
  await (await page.control("Aufnahme")).click();
  await named("Aufnahme beenden", "Aufnahme");
  await page.download(async () => (await page.control("Aufnahme beenden")).click(), /\.zws$/);
  await named("Aufnahme", "Aufnahme beenden");
  await page.close();
});

await check("axe-core finds nothing serious or critical on a phone", async () => {
  const page = await openPage(touchScreen, site, { viewport: Upright });
  await expectPictureOf(page, "logo");
  await page.evaluate(source => { (0, eval)(source); },
                      readFileSync(join(nodeDir, "node_modules/axe-core/axe.min.js"), "utf8"));
  const violations = await page.evaluate(async () => (await axe.run(document, { resultTypes: ["violations"] })).violations
    .filter(violation => ["serious", "critical"].includes(violation.impact))
    .map(violation => `${violation.id} (${violation.impact}) at ${violation.nodes.map(node => node.target.join(" ")).join(", ")}`));
  if (violations.length) throw new Error(violations.join("; "));
  await page.close();
});

await touchScreen.close();
await desktop.close();
finish();
