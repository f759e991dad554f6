// The page around a running game, in each engine (page_driver.mjs): a file opened or
// dropped that is no script leaves the game running, with a German line naming the file
// and why; ?scale=N too large for the page shows the whole picture, with a line.
//   node page_files_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, clickPixel, expectPicture, headlessPictures, openPage, startBrowser, startRun,
         walkFromLogo } from "./page_driver.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("page files tests", "tests/web/page_files_test.mjs", 6);

const here = dirname(fileURLToPath(import.meta.url));
rmSync(workDir, { recursive: true, force: true });
const pictures = headlessPictures(zwirbel, join(here, "session.zws"), join(workDir, "expected"));
const browser = await startBrowser(nodeDir, siteDir);
const { site } = browser;
const { check, finish } = checks("page files tests");
const expectPictureOf = (page, name) => expectPicture(page, pictures(name), name, workDir);

// A game on "Einfachst" as session.zws starts it, the snake under way to the right.
async function gameUnderWay() {
  const page = await openPage(browser, site, { viewport: { width: 1280, height: 800 } });
  await walkFromLogo(page, pictures, workDir, { name: "Jürgen" });
  await clickPixel(page, 320, 135);
  await expectPictureOf(page, "game");
  await page.press("ArrowRight");
  await snakeMoves(page);
  return page;
}
const pictureNow = page => page.evaluate(() => document.getElementById("canvas").toDataURL());
// The picture changes from what it is now (the snake takes a step).
async function snakeMoves(page) {
  const before = await pictureNow(page);
  await page.waitFor(before => document.getElementById("canvas").toDataURL() !== before, { timeout: 5000 }, before);
}

// Files that are no script: the program's reason, in German, before the game gives way.
const png = Buffer.from(pictures("logo"), "base64");
const refused = [
  ["dropped", "bild.png", png, "bild.png ist kein Zwirbel-Skript: Zeile 1 ist kein gültiges UTF-8"],
  ["opened", "nul.zws", Buffer.from("wait 100\nkey\0Enter\n"),
   "nul.zws ist kein Zwirbel-Skript: Zeile 2 enthält ein NUL-Byte"],
  ["dropped", "falsch.zws", Buffer.from("# ein Kommentar\nbogus\n"),
   "falsch.zws ist kein Zwirbel-Skript: Zeile 2 ist keine Zeile, die Zwirbel kennt (unknown command 'bogus')"],
];
for (const [how, name, bytes, line] of refused) {
  await check(`a file ${how} that is no script (${name}) leaves the game running, with a German line`, async () => {
    const page = await gameUnderWay();
    if (how === "opened") {
      const path = join(workDir, name);
      writeFileSync(path, bytes);
      await page.chooseFile(() => page.click("#play"), path);
    } else {
      await page.evaluate((name, base64) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(base64), c => c.charCodeAt(0))], name));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, name, bytes.toString("base64"));
    }
    await page.waitFor(line => document.getElementById("tools-status").innerText === line, { timeout: 5000 }, line)
      .catch(async () => {
        throw new Error(`the page says "${await page.$eval("#tools-status", element => element.innerText)}"`);
      });
    await snakeMoves(page);
    if (await page.$eval("#ended", element => !element.hidden)) throw new Error("the run has ended");
    await page.close();
  });
}

// On 1400 x 1000 the program's text mode (640 x 400) would fit twice, its graphics once.
for (const [width, height] of [[1280, 800], [1400, 1000]]) {
  const what = `?scale=99 on ${width} x ${height} shows the whole picture at the largest factor that fits, and says so`;
  await check(what, async () => {
    const page = await openPage(browser, site + "?scale=99", { viewport: { width, height } });
    await expectPictureOf(page, "logo");
    const shown = await page.evaluate(() => {
      const box = document.getElementById("shown").getBoundingClientRect();
      const space = document.getElementById("picture").getBoundingClientRect();
      const screen = document.getElementById("canvas");
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height,
               spaceWidth: space.width, spaceHeight: space.height, columns: screen.width, rows: screen.height,
               line: document.getElementById("notice").hidden ? "" : document.getElementById("notice").innerText };
    });
    const scale = shown.width / shown.columns;
    if (shown.left < 0 || shown.top < 0 || shown.right > width || shown.bottom > height) {
      throw new Error(`the picture lies at ${JSON.stringify(shown)}, beyond the page`);
    }
    if (!Number.isInteger(scale) || scale < 1 || shown.height !== shown.rows * scale) {
      throw new Error(`the picture is ${shown.width} x ${shown.height}, no whole factor of the screen`);
    }
    if ((scale + 1) * shown.columns <= shown.spaceWidth && (scale + 1) * shown.rows <= shown.spaceHeight) {
      throw new Error(`factor ${scale + 1} would fit the space of ${shown.spaceWidth} x ${shown.spaceHeight} too`);
    }
    const line = `scale=99 passt nicht auf die Seite: das Bild wird ${scale}fach gezeigt, so groß, wie es passt`;
    if (shown.line !== line) throw new Error(`the page says "${shown.line}"`);
    await page.close();
  });
}

await browser.close();
finish();
