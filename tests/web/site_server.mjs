// The site as a real static host serves it, for the first-visit checks and figures:
// validators (ETag, answered "304 Not Modified"), gzip where the browser accepts it,
// and optionally a slow link: each response held back `delayMs`, all bodies sharing
// `bitsPerSecond`. It counts what it sends, by path; serveFrom(dir) serves another
// build from then on.
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { extname, join, normalize, relative } from "node:path";
import { gzipSync } from "node:zlib";
import { openPage } from "./page_driver.mjs";

const Types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png",
                ".webmanifest": "application/manifest+json", ".txt": "text/plain", ".zws": "text/plain" };
const sleep = ms => new Promise(done => setTimeout(done, ms));

export async function serveSite(siteDir, { delayMs = 0, bitsPerSecond = 0 } = {}) {
  let root = siteDir;
  const sent = new Map();  // path: { full: responses with a body, notModified: 304s, bytes }
  let linkFreeAt = 0;  // when the shared link has sent what it was given
  const send = async (response, body) => {
    const chunk = 16384;
    for (let at = 0; at < body.length; at += chunk) {
      const piece = body.subarray(at, at + chunk);
      if (bitsPerSecond) {
        linkFreeAt = Math.max(linkFreeAt, Date.now()) + piece.length * 8000 / bitsPerSecond;
        await sleep(linkFreeAt - Date.now());
      }
      if (!response.write(piece)) await new Promise(done => response.once("drain", done));
    }
    response.end();
  };
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(root, path === "/" ? "index.html" : path);
    const counted = sent.get(path) || { full: 0, notModified: 0, bytes: 0 };
    sent.set(path, counted);
    if (delayMs) await sleep(delayMs);
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch {
      response.writeHead(404);
      response.end();
      return;
    }
    const tag = `"${createHash("sha256").update(bytes).digest("hex").slice(0, 16)}"`;
    if (request.headers["if-none-match"] === tag) {
      ++counted.notModified;
      response.writeHead(304, { ETag: tag });
      response.end();
      return;
    }
    const gzip = /\bgzip\b/.test(request.headers["accept-encoding"] || "") && extname(file) !== ".png";
    const body = gzip ? gzipSync(bytes, { level: 9 }) : bytes;
    ++counted.full;
    counted.bytes += body.length;
    response.writeHead(200, { "Content-Type": Types[extname(file)] || "application/octet-stream", ETag: tag,
                              "Content-Length": body.length, Vary: "Accept-Encoding",
                              ...(gzip ? { "Content-Encoding": "gzip" } : {}) });
    await send(response, body);
  });
  await new Promise(done => server.listen(0, "127.0.0.1", done));
  return {
    site: `http://127.0.0.1:${server.address().port}/`,
    sent,
    serveFrom(dir) {
      root = dir;
    },
    close() {
      server.close();
      server.closeAllConnections();
    },
  };
}

// Run in the page before it loads: the loading line's texts as they change, and when
// the program put its first frame, the version text, on the canvas.
function watchLoading() {
  globalThis.loadingTexts = [];
  globalThis.firstFrameAt = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (!firstFrameAt && this.canvas.id === "canvas") firstFrameAt = performance.now();
  };
  document.addEventListener("DOMContentLoaded", () => {
    const text = document.getElementById("loading-text");
    if (!text) return;
    const note = () => loadingTexts.push({ at: performance.now(), text: text.textContent });
    note();
    new MutationObserver(note).observe(text, { childList: true, characterData: true, subtree: true });
  });
}

// A first visit to the site in `siteDir` in a fresh context of `browser` (page_driver.mjs;
// needs "fresh context" and "script before the page"; the page opened with openPage's
// `viewport` and `cpuSlowdown` where given), over a link of serveSite's
// `link` options, until the service worker has kept the whole site: the loading
// line's texts before the version text, whether the line has gone, the milliseconds
// from the start of the visit to the version text, what the server sent by path, and
// the site's files by those paths.
export async function firstVisit(browser, siteDir, link, { viewport, cpuSlowdown } = {}) {
  const files = readdirSync(siteDir, { recursive: true, withFileTypes: true }).filter(entry => entry.isFile())
    .map(entry => "/" + relative(siteDir, join(entry.parentPath ?? entry.path, entry.name)));
  const server = await serveSite(siteDir, link);
  let page = null;
  try {
    page = await openPage(browser, server.site, { fresh: true, before: watchLoading, viewport, cpuSlowdown });
    await page.waitFor(() => firstFrameAt > 0, { timeout: 120000 });
    const { loadingTexts, loadingHidden, msToVersionText } = await page.evaluate(() => ({
      loadingTexts: loadingTexts.filter(seen => seen.at < firstFrameAt).map(seen => seen.text),
      loadingHidden: !!document.getElementById("loading")?.hidden,
      msToVersionText: firstFrameAt,
    }));
    // The service worker has kept the whole site, sw.js aside.
    await page.waitFor(async count => {
      const names = (await caches.keys()).filter(name => name.startsWith("zwirbel-"));
      return names.length === 1 && (await (await caches.open(names[0])).keys()).length === count;
    }, { timeout: 120000 }, files.length - 1);
    return { loadingTexts, loadingHidden, msToVersionText, sent: server.sent, files };
  } finally {
    await page?.close();
    server.close();
  }
}
