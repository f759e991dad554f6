// A key held down in Zwirbel's web page repeats at the PC's typematic rate: the
// browser's own repeats are dropped, the emulated keyboard repeats the key itself
// (the first repeat 500 ms after the press, then 10.9 a second), and the page's
// recording holds each repeat as a key of its own, at the PC's moments.
//   node typematic_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { checks, Engine, expectPicture, headlessPictures, openPage, sleep, startBrowser, startRun } from "./page_driver.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("typematic tests", "tests/web/typematic_test.mjs", 4);

rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });
const script = join(workDir, "name-entry.zws");
writeFileSync(script, "wait 3000\nscreenshot logo.png\nkey Enter\nwait 1000\nscreenshot name.png\n" +
                      "type ab\nkey Enter\nwait 1000\nscreenshot menu.png\nclose\n");
const pictures = headlessPictures(zwirbel, script, join(workDir, "expected"));
const downloads = join(workDir, "downloads");
mkdirSync(downloads, { recursive: true });
const browser = await startBrowser(nodeDir, siteDir, {}, { downloads });
const { check, finish } = checks("typematic tests");

// The machine times of the recording's lines that are exactly `line`.
function timesOf(recording, line) {
  const times = [];
  let now = 0;
  for (const text of recording.split("\n")) {
    if (text.startsWith("wait ")) now += Number(text.slice(5));
    if (text === line) times.push(now);
  }
  return times;
}

await check(`${Engine}: a held key repeats at the PC's rate, not the browser's, and is recorded so`, async () => {
  const page = await openPage(browser, browser.site);
  await expectPicture(page, pictures("logo"), "logo", workDir);
  await page.click("#record");
  await page.press("Enter");
  await expectPicture(page, pictures("name"), "name", workDir);
  const down = Date.now();
  await page.keyDown("a");
  // The browser's own repeats, 25 a second, as a desktop sends them, for 1.5 s.
  while (Date.now() - down < 1500) {
    await sleep(40);
    await page.keyDown("a");
  }
  await page.keyUp("a");
  await page.press("b");  // marks in the recording when the key went up
  await page.press("Enter");
  await expectPicture(page, pictures("menu"), "menu", workDir);  // all of it taken
  const recording = (await page.download(() => page.click("#record"), /\.zws$/)).bytes.toString();
  const presses = timesOf(recording, "key a"), released = timesOf(recording, "key b");
  if (presses.length < 2 || released.length !== 1) throw new Error(`${presses.length} presses in\n${recording}`);
  const repeatAt = n => 500 + Math.floor((n - 1) * 10000 / 109);  // after the press
  presses.forEach((at, n) => {
    const due = n === 0 ? 0 : repeatAt(n);
    if (at - presses[0] !== due) throw new Error(`press ${n} at ${at - presses[0]} ms, not ${due}: ${presses}`);
  });
  // The press and the repeats due while the key was down; one due just as it went up may come after it.
  let due = 1;
  while (presses[0] + repeatAt(due) <= released[0]) ++due;
  if (presses.length !== due && presses.length + 1 !== due) {
    throw new Error(`${presses.length} presses, ${due} due in ${released[0] - presses[0]} ms held`);
  }
  await page.close();
});

await browser.close();
finish();
