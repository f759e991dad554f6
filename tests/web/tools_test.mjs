// The page's tools, its manifest and its play without the network, in each engine
// (page_driver.mjs): the screenshot, the recording and the clip the page offers must
// be the bytes the headless machine writes for the same session; a recording opened
// or dropped plays; after one visit the page plays offline, and a new build replaces
// the old one on the next visit.
//   node tools_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { execFileSync, spawnSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { canvasDifference, checks, clickPixel, expectPicture, headlessPictures, openPage, sleep, startBrowser,
         startRun, walkFromLogo } from "./page_driver.mjs";
import { countFrames, Difficulties, longestStepWhileClipped, pointerToAndFro, timeClip } from "./pace.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("tools tests", "tests/web/tools_test.mjs", 8);

const here = dirname(fileURLToPath(import.meta.url));
const sessionScript = join(here, "session.zws");
rmSync(workDir, { recursive: true, force: true });
const pictures = headlessPictures(zwirbel, sessionScript, join(workDir, "expected"));
const pictureBytes = name => Buffer.from(pictures(name), "base64");
// Downloads land in a folder of their own (page.download takes each out of it).
const downloads = join(workDir, "downloads");
mkdirSync(downloads, { recursive: true });
const browser = await startBrowser(nodeDir, siteDir, {
  "/session.zws": sessionScript, "/broken.zws": join(here, "broken.zws") }, { downloads });
const { site, serveFrom, stopServing } = browser;

const { check, finish } = checks("tools tests");
const expectPictureOf = (page, name) => expectPicture(page, pictures(name), name, workDir);
const endShown = page => page.waitForSelector("#ended:not([hidden])", { timeout: 30000 });
const download = (page, action, pattern) => page.download(action, pattern);
const endText = page => page.$eval("#ended", element => element.innerText);

// The tools bar: real buttons with German names that say what they do.
// The page's console (its stdout the run's transcript) and every request it made.
const page = await openPage(browser, site);
await check("the tools are buttons named Bildschirmfoto, Aufnahme, Abspielen, Clip, Teilen, Tasten", async () => {
  const names = ["Bildschirmfoto", "Aufnahme", "Abspielen", "Clip", "Teilen", "Tasten"];
  const ids = await page.$$eval("#tools button", buttons => buttons.map(b => b.id));
  if (ids.join() !== "screenshot,record,play,clip,share,help") throw new Error(`the bar has ${ids}`);
  for (const name of names) {
    if (!await page.control(name)) throw new Error(`no button "${name}" as the accessibility tree has them`);
  }
  const bar = await page.$eval("#tools", nav => nav.getAttribute("aria-label"));
  if (bar !== "Werkzeuge") throw new Error(`the bar is named "${bar}"`);
  await page.click("#help");
  const help = await page.$eval("#keys", dialog => dialog.open && dialog.innerText);
  if (!help || !/Druck/.test(help) || !/Gamepad/.test(help) || !/Berühren/.test(help)) {
    throw new Error(`the help says "${help}"`);
  }
  await page.press("Escape");
  if (await page.$eval("#keys", dialog => dialog.open)) throw new Error("Esc leaves the help open");
});

// The session by hand, with the tools: "Aufnahme" from the logo on, "Bildschirmfoto"
// (the button and PrintScreen) where the headless session takes its pictures.
const shots = {};
await check("Bildschirmfoto: the PNG offered is the headless screenshot's bytes", async () => {
  await expectPictureOf(page, "logo");
  await page.click("#record");
  shots.logo = await download(page, () => page.click("#screenshot"), /\.png$/);
  if (!shots.logo.bytes.equals(pictureBytes("logo"))) throw new Error(`${shots.logo.name} differs from logo.png`);
});
await check("PrintScreen takes the screenshot, and the program never sees the key", async () => {
  await walkFromLogo(page, pictures, workDir, { name: "Jürgen", to: "main-menu" });
  shots.menu = await download(page, () => page.press("PrintScreen"), /\.png$/);
  if (!shots.menu.bytes.equals(pictureBytes("main-menu"))) throw new Error(`${shots.menu.name} differs`);
  const left = await page.evaluate(() => keysLeftToBrowser);
  if (left.includes("PrintScreen")) throw new Error("PrintScreen was left to the browser");
});
// A GIF as chromium decodes it: the number of frames, and the pixels of the last one
// differing from a PNG (-1: another size).
const lastFrameDifference = (page, gif, png) => page.evaluate(async (gif, png) => {
  const bytes = Uint8Array.from(atob(gif), c => c.charCodeAt(0));
  const decoder = new ImageDecoder({ data: bytes, type: "image/gif" });
  await decoder.tracks.ready;
  const frames = decoder.tracks.selectedTrack.frameCount;
  const { image } = await decoder.decode({ frameIndex: frames - 1 });
  const want = await createImageBitmap(await (await fetch("data:image/png;base64," + png)).blob());
  if (image.displayWidth !== want.width || image.displayHeight !== want.height) return [frames, -1];
  const pixels = picture => {
    const scratch = new OffscreenCanvas(want.width, want.height).getContext("2d");
    scratch.drawImage(picture, 0, 0);
    return scratch.getImageData(0, 0, want.width, want.height).data;
  };
  const a = pixels(image), b = pixels(want);
  let differing = 0;
  for (let i = 0; i < a.length; i += 4) differing += a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2];
  return [frames, differing];
}, gif.toString("base64"), png);
await check("Clip in the middle of the session: a GIF from the start-up text to the menu shown now", async () => {
  const clip = await download(page, () => page.click("#clip"), /\.gif$/);
  const [frames, differing] = await lastFrameDifference(page, clip.bytes, pictures("main-menu"));
  if (frames < 3 || differing !== 0) throw new Error(`${frames} frames, the last one ${differing} pixels off the menu`);
}, ["GIF frames"]);
let recorded;
await check("Aufnahme: the run's end offers the recording", async () => {
  await clickPixel(page, 320, 455);
  await expectPictureOf(page, "farewell");
  shots.farewell = await download(page, () => page.click("#screenshot"), /\.png$/);
  recorded = await download(page, () => page.press("Enter"), /\.zws$/);
  await endShown(page);
  if (!/^# Zwirbel .*recorded from 2024-05-01 12:00:00 on/.test(recorded.bytes.toString())) {
    throw new Error(`the recording begins "${recorded.bytes.toString().slice(0, 80)}"`);
  }
});
await check("the recording replays headless with --clock to the same pictures, transcript and exit code", async () => {
  const dir = join(workDir, "replay");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "recorded.zws"), recorded.bytes);
  const run = spawnSync(zwirbel, ["--headless", "--clock", "2024-05-01 12:00:00", "--script", "recorded.zws"],
                        { cwd: dir, encoding: "utf8" });
  const pageCode = await page.$eval("#ended", element => element.dataset.exitCode);
  if (String(run.status) !== pageCode) throw new Error(`exit code ${run.status}, the page's ${pageCode}: ${run.stderr}`);
  for (const [what, shot] of Object.entries(shots)) {
    if (!readFileSync(join(dir, shot.name)).equals(shot.bytes)) throw new Error(`the ${what} picture differs`);
  }
  const printed = run.stdout.trimEnd().split("\n");
  const transcript = (await page.console()).filter(line => line.type === "log").map(line => line.text);
  if (printed.join("\n") !== transcript.join("\n")) {
    throw new Error(`headless printed ${JSON.stringify(printed)}, the page ${JSON.stringify(transcript)}`);
  }
});
await check("Clip: the session as the headless machine's clip of its recording, a GIF chromium shows", async () => {
  const clip = await download(page, () => page.click("#clip"), /\.gif$/);
  const dir = join(workDir, "replay");
  execFileSync(zwirbel, ["--headless", "--clock", "2024-05-01 12:00:00", "--script", "recorded.zws",
                         "--clip", "headless.gif"], { cwd: dir, stdio: "ignore" });
  if (!clip.bytes.equals(readFileSync(join(dir, "headless.gif")))) throw new Error("the clip differs");
  const size = await page.evaluate(async base64 => {
    const picture = await createImageBitmap(await (await fetch("data:image/gif;base64," + base64)).blob());
    return [picture.width, picture.height];
  }, clip.bytes.toString("base64"));
  if (size.join() !== "640,480") throw new Error(`chromium shows it as ${size}`);
});
await check("the session's console shows no error (a screenshot's file name is news)", async () => {
  const errors = (await page.console()).filter(line => line.type === "error").map(line => line.text);
  if (errors.length) throw new Error(`the console shows errors: ${JSON.stringify(errors)}`);
});
await check("nothing is fetched from another origin", async () => {
  const requests = await page.evaluate(() => performance.getEntriesByType("resource").map(entry => entry.name));
  const foreign = requests.filter(url => !url.startsWith(site) && !url.startsWith("data:") && !url.startsWith("blob:"));
  if (foreign.length) throw new Error(`fetched ${foreign.join(", ")}`);
});
await page.close();

// The clip is made off the game's thread: while the clip of a long session (4000
// pointer moves in the difficulty menu, then the game) is made, the snake on "Höllisch schwer"
// takes its steps at their pace (the canvas's frames), and the page says what it does
// meanwhile.
await check("Clip during a game: no step waits longer than its pause + 20 ms while it is made", async () => {
  const { y, pauseMs } = Difficulties["Höllisch schwer"];
  const played = await openPage(browser, site);
  // The level's path (55 steps right, 20 down, 24 left), and when the clip was asked
  // for and offered.
  await played.evaluate(countFrames, { 55: "ArrowDown", 75: "ArrowLeft" });
  await played.evaluate(timeClip);
  await played.evaluate(() => {
    globalThis.said = [];
    const status = document.getElementById("tools-status");
    new MutationObserver(() => said.push(status.textContent)).observe(status, { childList: true, characterData: true });
  });
  await walkFromLogo(played, pictures, workDir, { name: "Jürgen" });
  await pointerToAndFro(played, 4000);
  await clickPixel(played, 320, y);
  await played.waitFor(() => document.getElementById("canvas").height === 480);
  await played.evaluate(() => arm("ArrowRight"));
  await played.waitFor(() => frameTimes.length >= 10);
  const clip = await download(played, () => played.click("#clip"), /\.gif$/);
  if (clip.bytes.subarray(0, 6).toString() !== "GIF89a") throw new Error("the clip is no GIF");
  await played.waitFor(() => frameTimes.at(-1) > clipOffered);
  const [asked, offered, times, lines] = await played.evaluate(() => [clipAsked, clipOffered, frameTimes, said]);
  const longest = longestStepWhileClipped(times, asked, offered);
  if (longest > pauseMs + 20) {
    throw new Error(`a step waited ${longest.toFixed(1)} ms while the clip was made (${(offered - asked).toFixed(0)} ms)`);
  }
  if (lines[0] !== "Der Clip wird erstellt …") throw new Error(`the page says ${JSON.stringify(lines)}`);
  await played.close();
});

// A recording from the device: opened through "Abspielen...", or dropped on the page.
const sessionBytes = readFileSync(sessionScript);
const playInto = async (page, how) => {
  if (how === "opened") {
    await page.chooseFile(() => page.click("#play"), sessionScript);
  } else {
    await page.evaluate(text => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], "session.zws"));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, sessionBytes.toString());
  }
};
for (const how of ["opened", "dropped"]) {
  await check(`a recording ${how} plays into a fresh run in real time, the run before ended`, async () => {
    const played = await openPage(browser, site + "?scale=1");
    await expectPictureOf(played, "logo");
    await playInto(played, how);
    await expectPictureOf(played, "name-entry");
    await endShown(played);
    await expectPictureOf(played, "farewell");
    // A run left waiting at the logo would take the key and draw the name entry.
    await played.press("Enter");
    await sleep(1000);
    const differing = await canvasDifference(played, pictures("farewell"));
    if (differing !== 0) throw new Error(`the run before still plays: ${differing} pixels changed`);
    await played.close();
  });
}

// Bad input: a clear German line in the page, and "Neu starten" where the run is gone.
const badInput = [
  ["?script=. names no file", "?script=.", "Das Skript . ist nicht zu laden"],
  ["?script=demos/.. names no file", "?script=demos/..", "Das Skript demos/.. ist nicht zu laden"],
  ["?script= naming a missing file", "?script=missing.zws", "Das Skript missing.zws ist nicht zu laden"],
  ["a script the program refuses gives its file, line and reason", "?script=broken.zws",
   "Zwirbel wurde beendet: /scripts/broken.zws:2: unknown command 'bogus'"],
];
for (const [name, query, line] of badInput) {
  await check(name, async () => {
    const bad = await openPage(browser, site + query);
    await endShown(bad);
    const text = await endText(bad);
    if (!text.includes(line) || !text.includes("Neu starten")) throw new Error(`the page says "${text}"`);
    await bad.click("#restart");
    await expectPictureOf(bad, "logo");
    await bad.close();
  });
}
await check("a dropped file too large to play is refused with its size, the run goes on", async () => {
  const huge = await openPage(browser, site);
  await expectPictureOf(huge, "logo");
  await huge.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(65 * 1024 * 1024)], "riesig.zws"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  const said = await huge.$eval("#tools-status", element => element.innerText);
  if (!/Die Datei riesig\.zws ist zu groß \(65\.0 MB; höchstens 64 MB\)/.test(said)) throw new Error(`the page says "${said}"`);
  await huge.press("Enter");
  await expectPictureOf(huge, "name-entry");
  await huge.close();
});
await check("short storage: each tool says so in German, the run and its recording go on", async () => {
  const short = await openPage(browser, site);
  await expectPictureOf(short, "logo");
  await short.click("#record");
  // As chromium fails when it has no memory for a file's bytes.
  await short.evaluate(() => {
    globalThis.RealBlob = Blob;
    globalThis.Blob = class { constructor() { throw new RangeError("Array buffer allocation failed"); } };
  });
  const said = async (action, line) => {
    await action();
    await short.waitFor(line => document.getElementById("tools-status").innerText.includes(line),
                        { timeout: 20000 }, line);
  };
  await said(() => short.click("#screenshot"), "Das Bildschirmfoto ist nicht zu schreiben: zu wenig Speicher");
  await said(() => short.click("#clip"), "Der Clip ist nicht zu schreiben: zu wenig Speicher");
  await said(() => short.click("#record"), "Die Aufnahme ist nicht anzubieten (zu wenig Speicher)");
  await short.press("Enter");
  await expectPictureOf(short, "name-entry");
  await short.evaluate(() => { globalThis.Blob = RealBlob; });
  const kept = await download(short, () => short.click("#record"), /\.zws$/);
  if (!/\nkey Enter\n/.test(kept.bytes.toString())) throw new Error("the recording lost the Enter");
  await short.close();
});
await check("without WebAssembly the page says so", async () => {
  const bare = await openPage(browser, site, { before: () => { delete globalThis.WebAssembly; } });
  await endShown(bare);
  const text = await endText(bare);
  if (!text.includes("Dieser Browser kann kein WebAssembly: Zwirbel läuft hier nicht")) throw new Error(`the page says "${text}"`);
  await bare.close();
}, ["script before the page"]);
await check("without a service worker the page says so and plays online", async () => {
  const bare = await openPage(browser, site, { before: () => { delete Navigator.prototype.serviceWorker; } });
  const said = await bare.$eval("#tools-status", element => element.innerText);
  if (!/keinen Service Worker: Zwirbel spielt hier nur mit Netz/.test(said)) throw new Error(`the page says "${said}"`);
  await bare.waitFor(() => document.title === "Zwirbel" && canvas.width === 640 && canvas.height === 480,
                     { timeout: 20000 });
  await bare.close();
}, ["script before the page"]);

// Installable: the manifest, as the page links it, its icons drawn by the program's
// device; chromium's own check.
await check("the manifest and its icons, a maskable one among them, are valid", async () => {
  const linked = await openPage(browser, site);
  const manifest = await linked.evaluate(async () =>
    (await fetch(document.querySelector("link[rel=manifest]").href)).json());
  for (const [key, want] of [["short_name", "Zwirbel"], ["display", "standalone"], ["lang", "de"]]) {
    if (manifest[key] !== want) throw new Error(`${key} is ${manifest[key]}`);
  }
  if (!/Schlangenspiel/.test(manifest.description) || !manifest.theme_color) throw new Error("no German description or theme colour");
  // Android's launchers cut a maskable icon to their own shapes.
  if (!manifest.icons.some(icon => icon.purpose === "maskable")) throw new Error("no maskable icon");
  const iconRender = join(dirname(zwirbel), "icon_render");
  for (const icon of manifest.icons) {
    const size = Number(icon.sizes.split("x")[0]);
    const drawn = join(workDir, `icon-${icon.purpose}-${size}.png`);
    execFileSync(iconRender, [...icon.purpose === "maskable" ? ["--maskable"] : [], String(size), drawn]);
    if (!readFileSync(join(siteDir, icon.src)).equals(readFileSync(drawn))) throw new Error(`${icon.src} is not the drawn icon`);
  }
  await linked.close();
});
await check("chromium finds the manifest without errors and the page installable", async () => {
  const installable = await openPage(browser, site);
  const client = await installable.puppeteer.createCDPSession();
  await installable.waitFor(() => navigator.serviceWorker.controller, { timeout: 20000 });
  const manifest = await client.send("Page.getAppManifest");
  if (manifest.errors.length) throw new Error(`manifest errors: ${JSON.stringify(manifest.errors)}`);
  const { installabilityErrors } = await client.send("Page.getInstallabilityErrors");
  if (installabilityErrors.length) throw new Error(`not installable: ${JSON.stringify(installabilityErrors)}`);
  await installable.close();
}, ["installability"]);

// Offline: after the first visit the page loads and plays from its cache alone; a new
// build's page then replaces the old one on the next visit, its cache the only one left.
const cacheNames = page => page.evaluate(() => caches.keys());
const cacheOf = dir => readFileSync(join(dir, "sw.js"), "utf8").match(/const CACHE = "([^"]+)"/)[1];
await check("a new build's page replaces the old one on the next visit, the old cache removed", async () => {
  const newSite = join(workDir, "new-site");
  cpSync(siteDir, newSite, { recursive: true });
  writeFileSync(join(newSite, "index.html"),
                readFileSync(join(siteDir, "index.html"), "utf8").replace("<title>Zwirbel</title>", "<title>Zwirbel</title><!-- the new build -->"));
  execFileSync("cmake", [`-DSITE_DIR=${newSite}`, `-DSOURCE=${join(here, "../../web/sw.js")}`, "-P",
                         join(here, "../../web/make_service_worker.cmake")]);
  if (cacheOf(newSite) === cacheOf(siteDir)) throw new Error("the new build's cache has the old name");
  const visit = await openPage(browser, site);
  await visit.waitFor(() => navigator.serviceWorker.controller, { timeout: 20000 });
  serveFrom(newSite);
  await visit.reload();
  for (const until = Date.now() + 20000; ; await sleep(200)) {
    const html = await visit.evaluate(() => document.documentElement.outerHTML).catch(() => "");
    if (html.includes("the new build")) break;
    if (Date.now() > until) throw new Error("the old page stays");
  }
  await expectPictureOf(visit, "logo");
  const names = await cacheNames(visit);
  if (names.join() !== cacheOf(newSite)) throw new Error(`the caches are ${names}`);
  await visit.close();
});
await check("after one visit, with the network gone, a reload loads the page and it plays", async () => {
  const visit = await openPage(browser, site);
  await visit.waitFor(() => navigator.serviceWorker.controller, { timeout: 20000 });
  await expectPictureOf(visit, "logo");
  stopServing();  // the server gone: nothing answers on its port
  await visit.reload();
  await walkFromLogo(visit, pictures, workDir, { to: "name-entry" });
  await visit.close();
});

await browser.close();
finish();
