// Zwirbel's web page plays as the PC would, in each engine (page_driver.mjs): each
// difficulty at its own pace, counted from the canvas's own frames.
//   node play_true_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { checks, headlessPictures, startBrowser, startRun } from "./page_driver.mjs";
import { Difficulties, stepsASecond } from "./pace.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("play true tests", "tests/web/play_true_test.mjs", 8);

const here = dirname(fileURLToPath(import.meta.url));
const pictures = headlessPictures(zwirbel, join(here, "play_true.zws"), join(workDir, "expected"));
const { check, finish } = checks("play true tests");
const browser = await startBrowser(nodeDir, siteDir);

for (const [difficulty, { pauseMs }] of Object.entries(Difficulties)) {
  await check(`"${difficulty}" plays ${1000 / pauseMs} steps a second, within 2%`, async () => {
    const perSecond = await stepsASecond(browser, difficulty, pictures, workDir);
    if (Math.abs(perSecond * pauseMs / 1000 - 1) > 0.02) throw new Error(`${perSecond.toFixed(2)} steps a second`);
  });
}

await browser.close();
finish();
