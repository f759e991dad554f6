// Zwirbel's service worker: the whole site in a cache named after its build, so
// that the page loads and plays without the network after one visit. A new build
// brings a new worker (this file differs), which fills its own cache, takes over
// and removes the caches of older builds. Only the site's own origin is served.
"use strict";
const CACHE = "zwirbel-@ZWIRBEL_BUILD@";
const FILES = [@ZWIRBEL_SITE_FILES@];

self.addEventListener("install", event => {
  // Checked with the server, never taken unseen from the browser's HTTP cache, which may
  // hold the old build: what the page has just loaded comes back as "not modified", its
  // bytes from that cache, so that a first visit fetches each file once.
  event.waitUntil(caches.open(CACHE)
    .then(cache => cache.addAll(FILES.map(file => new Request(file, { cache: "no-cache" }))))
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
