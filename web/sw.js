// Zwirbel's service worker: the whole site in a cache named after its build, so
// that the page loads and plays without the network after one visit. A new build
// brings a new worker (this file differs), which fills its own cache, takes over
// and removes the caches of older builds. Only the site's own origin is served.
"use strict";
const CACHE = "zwirbel-@ZWIRBEL_BUILD@";
const FILES = [@ZWIRBEL_SITE_FILES@];  // [name, SHA-256]

const hex = bytes => [...new Uint8Array(bytes)].map(byte => byte.toString(16).padStart(2, "0")).join("");

// A file of this build into the cache: the copy the browser already has (the page has
// just loaded it; the page itself is in the browser's cache under the folder's address)
// when its hash is this build's, else from the network, so that a first visit fetches
// each file once and an older build's copy is never kept.
// A browser's cache that does not answer within a second (WebKit's, at times) is passed over.
async function keep(cache, [file, hash]) {
  for (const held of file === "index.html" ? ["./", file] : [file]) {
    const response = await Promise.race([
      fetch(held, { cache: "only-if-cached", mode: "same-origin" }).catch(() => null),
      new Promise(done => setTimeout(done, 1000, null))]);
    if (response && response.ok && hex(await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer())) === hash) {
      return cache.put(file, response);
    }
  }
  const response = await fetch(file, { cache: "reload" });
  if (!response.ok) throw new Error(`${file}: ${response.status}`);
  return cache.put(file, response);
}

self.addEventListener("install", event => {
  event.waitUntil(caches.open(CACHE)
    .then(cache => Promise.all(FILES.map(file => keep(cache, file))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith("zwirbel-") && name !== CACHE)
                                    .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  // The page whatever its query (?script=, ?scale=); the site's files as built; anything
  // else (a script beside the site) from the network.
  const kept = request.mode === "navigate"
    ? caches.open(CACHE).then(cache => cache.match("index.html"))
    : caches.open(CACHE).then(cache => cache.match(request));
  event.respondWith(kept.then(response => response || fetch(request)));
});
