// Sharing and watching replays in the page, in Debian's chromium driven by
// puppeteer-core: a session played by hand and shared gives a link that replays in a
// fresh page, or pasted into one already open, to the headless picture; on a phone,
// lying down and upright, the bar keeps the picture still when the replay ends (and
// lying down takes one row); the bar's jumps show the picture a headless run
// shows at that machine time, and a long one keeps the page painting, says how far it
// has come and gives way to a jump asked meanwhile; at 8x and after a jump the run ends with the headless
// transcript, picture and exit code; taking over at a lost life and playing on gives
// a recording whose headless replay ends where the page does; damaged, foreign and
// too long links get a German line.
//   node share_test.mjs SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateRawSync, inflateRawSync } from "node:zlib";
import { checks, clickPixel, expectPicture, headlessPictures, openPage, sleep, startBrowser,
         startRun, walkFromLogo } from "./page_driver.mjs";
import { watchFrames } from "./pace.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("share tests", "tests/web/share_test.mjs", 10);
const here = dirname(fileURLToPath(import.meta.url));
rmSync(workDir, { recursive: true, force: true });
const lostLife = headlessPictures(zwirbel, join(here, "lost_life.zws"), join(workDir, "expected"));
const sessionScript = join(here, "session.zws");
const downloads = join(workDir, "downloads");
mkdirSync(downloads, { recursive: true });
// The way to the main menu of the session by hand, then `count` pointer moves there,
// `ms` apart: the main menu reads the pointer at every poll, so that each is recorded
// and drawn.
const menuMoves = (count, ms) => readFileSync(join(here, "lost_life.zws"), "utf8").split("screenshot main-menu.png")[0] +
  Array.from({ length: count }, (_, i) => `wait ${ms}\nmove ${(i * 7919) % 640} ${(i * 104729) % 400 + 40}`).join("\n") + "\n";
// A long session: 33 minutes of machine time, whose replay runs for a second or so.
const longScript = join(workDir, "long.zws");
const longText = menuMoves(100000, 20);
writeFileSync(longScript, longText);
// The session with 50 s at the logo first: at 1x its replay is still there while a check
// sets the speed and jumps, however slowly the check goes; the time played still says
// 0 minutes, as the page's clock, which stands still, does.
const slowStartScript = join(workDir, "slow-start.zws");
const slowStartText = readFileSync(sessionScript, "utf8").replace(/^wait 2500$/m, "wait 50000");
writeFileSync(slowStartScript, slowStartText);
const browser = await startBrowser(nodeDir, siteDir, { "/long.zws": longScript, "/slow-start.zws": slowStartScript },
                                   { downloads });
const { site } = browser;
const { check, finish } = checks("share tests");
const clock = "2024-05-01 12:00:00";  // the page's, as openPage sets it

// The headless run of a script (text) in a fresh folder: its exit code, stdout and
// the PNG (base64) its last line `screenshot end.png` wrote.
let runs = 0;
function headless(text) {
  const dir = join(workDir, `headless-${++runs}`);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "run.zws"), text);
  const run = spawnSync(zwirbel, ["--headless", "--clock", clock, "--script", "run.zws"], { cwd: dir, encoding: "utf8" });
  let picture = "";
  try {
    picture = readFileSync(join(dir, "end.png")).toString("base64");
  } catch {}
  return { code: run.status, out: run.stdout, picture };
}

// The lines of a script with the machine time each is due at.
function timed(text) {
  let due = 0;
  return text.split("\n").filter(line => line && !line.startsWith("#")).map(line => {
    const wait = line.match(/^wait (\d+)$/);
    if (wait) due += Number(wait[1]);
    return { line, due };
  });
}
// The script cut at machine time ms, with a screenshot there.
function cutAt(text, ms) {
  let due = 0;
  const lines = [];
  for (const { line, due: at } of timed(text).filter(({ due }) => due <= ms)) {
    if (line.startsWith("wait ")) continue;
    if (at > due) lines.push(`wait ${at - due}`);
    due = at;
    lines.push(line);
  }
  return [...lines, `wait ${ms - due}`, "screenshot end.png", ""].join("\n");
}
// The middle of the longest gaps between a script's lines.
function quietMoments(text, count) {
  const times = [...new Set(timed(text).map(({ due }) => due))];
  const gaps = times.slice(1).map((due, i) => [due - times[i], Math.floor((due + times[i]) / 2)]);
  return gaps.sort((a, b) => b[0] - a[0]).slice(0, count).map(([, middle]) => middle);
}

const tag = "#zws1.";
const recordingOfLink = link => inflateRawSync(Buffer.from(link.slice(link.indexOf(tag) + tag.length), "base64url")).toString();
const linkOf = text => site + tag + deflateRawSync(Buffer.from(text)).toString("base64url");
const badLinks = [
  ["a damaged link", site + tag + "AAAA-not-deflate"],
  ["a link of another program", linkOf("hello, world\n")],
  ["a recording the program refuses", linkOf("# Zwirbel 1.0\nwait 10\nbogus\n")],
];

async function shareLink(page) {
  await page.click("#share");
  await page.waitForSelector("#share-link:not([hidden])", { timeout: 20000 });
  return page.$eval("#share-link", field => field.value);
}
const barText = page => page.$eval("#replay", bar => bar.hidden ? "" : bar.innerText);
async function waitForBar(page, pattern) {
  for (const until = Date.now() + 20000; ; await sleep(100)) {
    const text = await barText(page);
    if (pattern.test(text)) return text;
    if (Date.now() > until) throw new Error(`the replay bar says "${text}"`);
  }
}
// Pauses the replay, then jumps to ms with the slider.
async function jump(page, ms) {
  if (await page.$eval("#replay-pause", button => button.getAttribute("aria-pressed")) !== "true") {
    await page.click("#replay-pause");
  }
  await page.$eval("#replay-time", (slider, ms) => {
    slider.value = ms;
    slider.dispatchEvent(new Event("change"));
  }, ms);
}

// A session by hand: the name, "Neues Spiel", "Normal", then F1 before any arrow
// key, which costs a life at once; at the life-lost screen a key it does not take.
let shared;
const page = await openPage(browser, site);
await check("Teilen gives a link that holds the session so far, which replays headless to the page's picture", async () => {
  await walkFromLogo(page, lostLife, workDir, { name: "Jo" });
  await clickPixel(page, 320, 215);
  await expectPicture(page, lostLife("game"), "game", workDir);
  await page.press("F1");
  await expectPicture(page, lostLife("lost"), "lost", workDir);
  await sleep(1000);
  await page.press("x");
  await sleep(300);
  const link = await shareLink(page);
  if (!link.startsWith(site + tag)) throw new Error(`the link is ${link.slice(0, 80)}`);
  shared = { link, text: recordingOfLink(link) };
  if (!/^# Zwirbel /.test(shared.text) || !/\nkey x\n$/.test(shared.text)) throw new Error(`it holds ${shared.text}`);
  const end = headless(shared.text + "screenshot end.png\n");
  if (end.picture !== lostLife("lost")) throw new Error("its headless replay ends elsewhere");
});
await page.close();

await check("the link opened in a fresh page replays to the same picture, under a bar that says what it replays", async () => {
  const replay = await openPage(browser, shared.link);
  const said = await waitForBar(replay, /„Jo“, Schwierigkeit 3/);
  if (!/^Wiedergabe/.test(said)) throw new Error(`the bar says "${said}"`);
  await expectPicture(replay, lostLife("lost"), "lost-replayed", workDir);
  await waitForBar(replay, /Die Wiedergabe ist zu Ende/);
  if (await replay.evaluate(() => location.hash)) throw new Error("the link's fragment stays for Neu starten");
  await replay.close();
});

await check("a link pasted into a page already showing Zwirbel replays as one opened afresh; a damaged one gets the line", async () => {
  const opened = await openPage(browser, site);
  await expectPicture(opened, lostLife("logo"), "logo", workDir);
  const paste = link => opened.evaluate(link => { location.href = link; }, link);
  await paste(badLinks[0][1]);
  await opened.waitFor(() => /Der Link ist beschädigt oder nicht von Zwirbel/.test(
    document.getElementById("notice").textContent), { timeout: 20000 });
  if (await barText(opened) || await opened.evaluate(() => location.hash)) throw new Error("a replay bar, or the fragment stays");
  await paste(shared.link);
  await waitForBar(opened, /„Jo“, Schwierigkeit 3/);
  await expectPicture(opened, lostLife("lost"), "lost-pasted", workDir);
  await waitForBar(opened, /Die Wiedergabe ist zu Ende/);
  if (await opened.evaluate(() => location.hash)) throw new Error("the link's fragment stays for Neu starten");
  await opened.close();
});

// On a phone the bar lies under the picture (lying down) or over it (upright): lying
// down its controls take one row; when the replay hands over, the canvas stays put.
const phone = await startBrowser(nodeDir, siteDir, {}, { touch: true });
const barLayout = page => page.evaluate(() => {
  const box = element => element.getBoundingClientRect().toJSON();
  const bar = document.getElementById("replay");
  const parts = [...bar.querySelectorAll("button, input")].map(box);
  const clock = document.getElementById("replay-clock");
  return { canvas: box(document.getElementById("canvas")), height: box(bar).height, clock: box(clock).height,
           clockLine: parseFloat(getComputedStyle(clock).fontSize) * 1.5, overflows: bar.scrollWidth > bar.clientWidth,
           oneRow: Math.max(...parts.map(part => part.top)) < Math.min(...parts.map(part => part.bottom)) };
});
for (const [name, viewport, oneRow] of [["lying down", { width: 844, height: 390, deviceScaleFactor: 1 }, true],
                                        ["upright", { width: 390, height: 844, deviceScaleFactor: 1 }, false]]) {
  await check(`on a phone ${name} the replay bar ${oneRow ? "takes one row, its time on one line, and " : ""}keeps the picture where it is when the replay ends`, async () => {
    const replay = await openPage(phone, shared.link, { viewport });
    await waitForBar(replay, /„Jo“[^]*\d:\d\d \/ \d:\d\d/);
    const playing = await barLayout(replay);
    writeFileSync(join(workDir, `bar-${viewport.width}x${viewport.height}.png`), await replay.screenshot());
    if (playing.clock > playing.clockLine) throw new Error(`the time takes ${playing.clock} px`);
    if (playing.overflows) throw new Error("the bar is wider than its place");
    if (oneRow && !playing.oneRow) throw new Error(`the bar's controls take more than one row (${playing.height} px high)`);
    await waitForBar(replay, /Die Wiedergabe ist zu Ende/);
    const ended = await barLayout(replay);
    writeFileSync(join(workDir, `bar-${viewport.width}x${viewport.height}-ended.png`), await replay.screenshot());
    const moved = ["left", "top", "width", "height"].filter(side => Math.abs(ended.canvas[side] - playing.canvas[side]) > 0.5);
    if (moved.length) throw new Error(`the picture moves from ${JSON.stringify(playing.canvas)} to ${JSON.stringify(ended.canvas)}`);
    await replay.close();
  });
}
await phone.close();

await check("a jump, forwards and back, shows the picture the headless replay shows at that machine time", async () => {
  const replay = await openPage(browser, shared.link);
  await waitForBar(replay, /„Jo“/);
  for (const ms of quietMoments(shared.text, 3).sort((a, b) => b - a)) {
    await jump(replay, ms);
    await expectPicture(replay, headless(cutAt(shared.text, ms)).picture, `at-${ms}`, workDir);
    // Where the jump landed: the end of the pause that reached the moment.
    const slider = await replay.$eval("#replay-time", slider => Number(slider.value));
    if (slider < ms || slider > ms + 250) throw new Error(`the slider stands at ${slider}, not at ${ms}`);
  }
  await replay.close();
});

// A long recording opened by a link, pasted into a page whose frames are watched: the
// page paints on while the recording is checked and studied (no gap between its frames
// over 100 ms), until the bar says what it replays and the replay runs.
await check("a long recording's link keeps the page painting until the bar says what it replays and it plays", async () => {
  const text = `# Zwirbel\n${menuMoves(30000, 20)}`;
  const length = timed(text).at(-1).due;
  const described = `Wiedergabe von geteilt.zws: „Jo“, kein Spiel, ${Math.floor(length / 60000)}:` +
                    String(Math.floor(length / 1000) % 60).padStart(2, "0");
  const opened = await openPage(browser, site);
  await expectPicture(opened, lostLife("logo"), "logo", workDir);
  await opened.evaluate(watchFrames);
  await opened.evaluate(link => { location.href = link; }, linkOf(text));
  await opened.waitFor(described => document.getElementById("replay-what").textContent === described,
                       { timeout: 30000 }, described).catch(async () => {
    throw new Error(`the bar says "${await barText(opened)}"`);
  });
  await opened.waitFor(() => Number(document.getElementById("replay-time").value) > 0, { timeout: 20000 });
  const longestGap = await opened.evaluate(() => {
    frameWatch.done = true;
    return frameWatch.longestGap;
  });
  if (longestGap > 100) throw new Error(`the page painted no frame for ${Math.round(longestGap)} ms`);
  await opened.close();
});

// A jump far into the long session, and while it runs the pause and a jump elsewhere:
// the page paints on (no gap between its frames over 100 ms), the bar says how far
// each jump has come, and the second lands on the headless picture of its moment.
await check("a long jump keeps the page painting, says how far it has come and gives way to a jump asked meanwhile", async () => {
  const replay = await openPage(browser, site + "?script=long.zws");
  await waitForBar(replay, /„Jo“/);
  const moves = timed(longText).filter(({ line }) => line.startsWith("move "));
  const [far, nearer] = [moves.at(-5).due + 10, moves[Math.floor(moves.length * 2 / 3)].due + 10];
  await replay.evaluate(watchFrames);
  await replay.evaluate(() => {
    const what = document.getElementById("replay-what");
    const bar = globalThis.barSaid = { said: [], observer: new MutationObserver(() => bar.said.push(what.textContent)) };
    bar.observer.observe(what, { childList: true, characterData: true, subtree: true });
  });
  await replay.$eval("#replay-time", (slider, ms) => {
    slider.value = ms;
    slider.dispatchEvent(new Event("change"));
  }, far);
  // The bar's line while a jump runs, as a pattern.
  const progress = ms => `^Sprung zu ${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, "0")} … \\d+ %$`;
  await replay.waitFor(pattern => barSaid.said.some(text => new RegExp(pattern).test(text)), { timeout: 20000 }, progress(far));
  await jump(replay, nearer);
  await expectPicture(replay, headless(cutAt(longText, nearer)).picture, "long-jumped", workDir);
  const { longestGap, said } = await replay.evaluate(() => {
    frameWatch.done = true;
    barSaid.observer.disconnect();
    return { longestGap: frameWatch.longestGap, said: barSaid.said };
  });
  if (longestGap > 100) throw new Error(`the page painted no frame for ${Math.round(longestGap)} ms`);
  if (!said.some(text => new RegExp(progress(nearer)).test(text))) throw new Error(`the bar said ${JSON.stringify(said.slice(-5))}`);
  const now = await replay.$eval("#replay-what", what => what.textContent);
  if (!/^Wiedergabe von long\.zws: „Jo“/.test(now)) throw new Error(`landed, the bar says "${now}"`);
  const slider = await replay.$eval("#replay-time", slider => Number(slider.value));
  if (slider < nearer || slider > nearer + 250) throw new Error(`the slider stands at ${slider}, not at ${nearer}`);
  await replay.close();
});

// The session's script ends the program: its transcript, last picture and code. At 1x
// the replay would not end in the time a check waits; a jump goes to where the logo
// is left, and on.
const sessionRun = headless(slowStartText.replace("screenshot farewell.png", "screenshot end.png"));
const logoLeft = timed(slowStartText).find(({ line }) => line === "key Enter").due;
for (const [name, speed, jumpTo] of [["at 8x", 8, 0], ["after a jump, at 4x", 4, logoLeft + 1500]]) {
  await check(`${name} a replay ends with the headless transcript, picture and exit code`, async () => {
    const replay = await openPage(browser, site + "?script=slow-start.zws");
    await waitForBar(replay, /„Jürgen“/);  // the whole description: the bar's buttons stay where they are
    // By the window's key for it, and by the button.
    if (jumpTo) await replay.click(`#replay-speed-${speed}`); else await replay.press(`Digit${speed}`);
    await replay.waitFor(speed => document.getElementById(`replay-speed-${speed}`).getAttribute("aria-pressed") === "true",
                         { timeout: 2000 }, speed).catch(async () => {
      const [x, y] = await replay.middleOf(`#replay-speed-${speed}`);
      const there = await replay.evaluate(([x, y]) => document.elementFromPoint(x, y)?.outerHTML.slice(0, 120), [x, y]);
      throw new Error(`${speed}x is not set; at its middle (${x.toFixed(0)}, ${y.toFixed(0)}) the page has ${there}`);
    });
    if (jumpTo) {
      await jump(replay, jumpTo);
      await replay.click("#replay-pause");
    }
    await replay.waitForSelector("#ended:not([hidden])", { timeout: 30000 });
    await expectPicture(replay, sessionRun.picture, "farewell", workDir);
    const code = await replay.$eval("#ended", element => element.dataset.exitCode);
    if (code !== String(sessionRun.code)) throw new Error(`exit code ${code}, headless ${sessionRun.code}`);
    const transcript = (await replay.console()).filter(line => line.type === "log").map(line => line.text);
    const last = transcript.lastIndexOf(transcript[0]);  // a jump runs the session afresh
    if (transcript.slice(last).join("\n") !== sessionRun.out.trimEnd()) {
      throw new Error(`the page printed ${JSON.stringify(transcript.slice(last))}`);
    }
    await replay.close();
  });
}

await check("taking over at a lost life and playing on: the new recording replays headless to the page's picture", async () => {
  const replay = await openPage(browser, shared.link);
  await waitForBar(replay, /„Jo“/);
  const keyX = timed(shared.text).find(({ line }) => line === "key x").due;
  await jump(replay, keyX - 300);
  await expectPicture(replay, lostLife("lost"), "lost-jumped", workDir);
  await replay.click("#replay-take-over");
  await waitForBar(replay, /Sie spielen selbst weiter/);
  await replay.press("Enter");
  await replay.press("F1");  // the next life lost at once too
  await sleep(1000);
  const recording = recordingOfLink(await shareLink(replay));
  const replayed = shared.text.slice(0, shared.text.indexOf("key F1\n") + "key F1\n".length);
  if (!recording.startsWith(replayed) || recording.includes("key x")) {
    throw new Error(`the new recording is ${recording}`);
  }
  const end = headless(recording + "wait 1000\nscreenshot end.png\n");
  if (end.picture === lostLife("lost")) throw new Error("played on, the page still shows the first lost life");
  await expectPicture(replay, end.picture, "taken-over", workDir);
  await replay.close();
});

for (const [name, link] of badLinks) {
  await check(`${name} gets a German line and a normal start`, async () => {
    const opened = await openPage(browser, link);
    await opened.waitFor(() => /Der Link ist beschädigt oder nicht von Zwirbel/.test(
      document.getElementById("notice").textContent), { timeout: 20000 });
    await expectPicture(opened, lostLife("logo"), "logo", workDir);
    if (await barText(opened)) throw new Error("a replay bar");
    await opened.close();
  });
}

await check("a session too long for a link is offered as a .zws, with a German line saying why", async () => {
  const long = menuMoves(8000, 3);
  const opened = await openPage(browser, linkOf(`# Zwirbel\n${long}`));
  await waitForBar(opened, /„Jo“/);
  await jump(opened, timed(long).at(-1).due + 10);
  await waitForBar(opened, /Die Wiedergabe ist zu Ende/);
  const offered = await opened.download(() => opened.click("#share"), /\.zws$/);
  if (!offered.bytes.toString().endsWith(long.slice(-100))) throw new Error("the file offered is not the session");
  await opened.waitFor(() => /für einen Link zu lang/.test(document.getElementById("tools-status").textContent),
                       { timeout: 20000 });
  await opened.close();
});

await browser.close();
finish();
