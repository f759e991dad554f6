// Zwirbel's web page plays as the PC would, in Debian's chromium and firefox-esr,
// driven by puppeteer-core: each difficulty at its own pace, counted from the
// canvas's own frames.
//   node play_true_test.mjs SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, headlessPictures, startBrowser, startRun } from "./page_driver.mjs";
import { Difficulties, launchFirefox, stepsASecond } from "./pace.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("play true tests", "tests/web/play_true_test.mjs", 8);

const here = dirname(fileURLToPath(import.meta.url));
const pictures = headlessPictures(zwirbel, join(here, "play_true.zws"), join(workDir, "expected"));
const { check, finish } = checks("play true tests");

const chromium = await startBrowser(nodeDir, siteDir);
const firefox = await launchFirefox(nodeDir);
const browsers = [["Chromium", chromium.browser], ["Firefox", firefox]];

for (const [browserName, browser] of browsers) {
  for (const [difficulty, { pauseMs }] of Object.entries(Difficulties)) {
    await check(`${browserName}: "${difficulty}" plays ${1000 / pauseMs} steps a second, within 2%`, async () => {
      const perSecond = await stepsASecond(browser, chromium.site, difficulty, pictures, workDir);
      if (Math.abs(perSecond * pauseMs / 1000 - 1) > 0.02) throw new Error(`${perSecond.toFixed(2)} steps a second`);
    });
  }
}

await firefox.close();
await chromium.close();
finish();
