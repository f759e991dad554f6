// Where the page's pace goes, in one engine: the first level on each difficulty three
// times, its steps a second as tests/web/pace.mjs counts them, traced in the page (each
// timer's lateness, the time putImageData takes, and for each step over 1.5 pauses
// what the page did in it: the timer, the message that resumes the program, the
// frame) and beside it each browser thread's time on a CPU and in the run queue, from
// Linux's /proc/PID/task/TID/schedstat. Run under scripts/test-under-load.sh, it shows
// whether the stalls of a busy machine are the page's own or the machine's.
//   node bench/web_pace_trace.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Engine, headlessPictures, startBrowser, startRun } from "../tests/web/page_driver.mjs";
import { atLevel, Difficulties, playLevel } from "../tests/web/pace.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("web pace trace", "bench/web_pace_trace.mjs", 10);
const pictures = headlessPictures(zwirbel, join(dirname(fileURLToPath(import.meta.url)), "../tests/web/play_true.zws"),
                                  join(workDir, "expected"));

// The browser's threads: every thread of the processes under this one (the engine's
// driver and the browser it starts).
const procText = path => { try { return readFileSync(path, "utf8"); } catch { return ""; } };
const childrenOf = pid => procText(`/proc/${pid}/task/${pid}/children`).split(" ").filter(Boolean).map(Number);
const processesUnder = pid => childrenOf(pid).flatMap(child => [child, ...processesUnder(child)]);
const threads = () => processesUnder(process.pid).flatMap(pid => {
  try {
    return readdirSync(`/proc/${pid}/task`).map(tid => ({ tid, main: tid === String(pid),
      name: procText(`/proc/${pid}/task/${tid}/comm`).trim(), path: `/proc/${pid}/task/${tid}/schedstat` }));
  } catch {
    return [];  // gone meanwhile
  }
});
// Milliseconds on a CPU and waiting for one.
const schedule = thread => {
  const [onCpu = 0, waiting = 0] = procText(thread.path).split(" ").map(Number);
  return { onCpu: onCpu / 1e6, waiting: waiting / 1e6 };
};

// Run in the page before the level: its timers, resuming messages and frames, logged.
function traceTimers() {
  const log = globalThis.paceLog = [];
  const setTimer = globalThis.setTimeout;
  globalThis.setTimeout = function (callback, ms, ...rest) {
    const setAt = performance.now();
    return setTimer.call(this, function (...args) {
      if (globalThis.armed) log.push({ what: "timer", at: setAt, ms, firedAt: performance.now() });
      return callback.apply(this, args);
    }, ms, ...rest);
  };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) {
    if (globalThis.armed) log.push({ what: "message", at: performance.now() });
    return post.apply(this, args);
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const at = performance.now();
    put.apply(this, args);
    if (globalThis.armed && this.canvas.id === "canvas") log.push({ what: "frame", at, took: performance.now() - at });
  };
}

const load = () => readFileSync("/proc/loadavg", "utf8").split(" ")[0];
const summary = values => `${(values.reduce((sum, value) => sum + value, 0) / values.length).toFixed(2)} ms on average, ` +
                          `at most ${Math.max(...values).toFixed(1)}`;
const browser = await startBrowser(nodeDir, siteDir);
for (const [difficulty, { pauseMs }] of Object.entries(Difficulties)) {
  for (let run = 0; run < 3; ++run) {
    const page = await atLevel(browser, difficulty, pictures, workDir);
    await page.evaluate(traceTimers);
    const browserThreads = threads();
    const before = browserThreads.map(schedule);
    const loadBefore = load();
    const perSecond = await playLevel(page);
    const after = browserThreads.map(schedule);
    const { times, log } = await page.evaluate(() => ({ times: frameTimes.slice(1, 98), log: paceLog }));
    await page.close();

    const stalls = times.slice(1).map((time, i) => [time - times[i], i]).filter(([gap]) => gap > pauseMs * 1.5);
    console.log(`${Engine}, "${difficulty}", run ${run + 1}: ${perSecond.toFixed(2)} steps a second at a load average of ` +
                `${loadBefore} to ${load()}; ${stalls.length} steps over 1.5 pauses` +
                (stalls.length ? ` (${stalls.map(([gap]) => gap.toFixed(0)).join(", ")} ms)` : ""));
    console.log(`  timers late ${summary(log.filter(entry => entry.what === "timer").map(entry => entry.firedAt - entry.at - entry.ms))}` +
                `; putImageData ${summary(log.filter(entry => entry.what === "frame").map(entry => entry.took))}`);
    // The threads by their names (a pool's numbered ones together), the busiest first.
    const byName = new Map();
    browserThreads.forEach((thread, i) => {
      const name = thread.name.replace(/-\d+$/, "-N") + (thread.main ? " (main)" : "");
      const sum = byName.get(name) ?? { onCpu: 0, waiting: 0, count: 0 };
      byName.set(name, { onCpu: sum.onCpu + after[i].onCpu - before[i].onCpu,
                         waiting: sum.waiting + after[i].waiting - before[i].waiting, count: sum.count + 1 });
    });
    const busiest = [...byName].filter(([, { onCpu }]) => onCpu >= 20).sort(([, a], [, b]) => b.onCpu - a.onCpu);
    console.log(`  ms on a CPU / waiting for one over the ${(times[times.length - 1] - times[0]).toFixed(0)} ms: ` +
                busiest.map(([name, { onCpu, waiting, count }]) =>
                  `${name}${count > 1 ? ` x ${count}` : ""} ${onCpu.toFixed(0)} / ${waiting.toFixed(0)}`).join(", "));
    for (const [gap, i] of stalls) {
      const from = times[i];
      const inside = log.filter(entry => entry.at >= from && entry.at <= times[i + 1]).map(entry =>
        entry.what === "timer" ? `a timer of ${entry.ms} ms set at +${(entry.at - from).toFixed(0)}, ` +
                                 `${(entry.firedAt - entry.at - entry.ms).toFixed(0)} ms late` :
        entry.what === "message" ? `the message at +${(entry.at - from).toFixed(0)}` :
        `a frame at +${(entry.at - from).toFixed(0)} taking ${entry.took.toFixed(0)} ms`);
      console.log(`  a step of ${gap.toFixed(0)} ms: ${inside.join("; ")}`);
    }
  }
}
await browser.close();
