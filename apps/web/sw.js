// The page's service worker: the page, the code and the data are kept in a cache, so that a
// second visit plays without the network. A kept file is answered at once and fetched again
// behind it, so a new build is seen on the visit after the one that fetched it. Requests to
// other origins (the ranking server) are never touched: without the network they fail, and
// the game keeps its scores as pending.
'use strict';
const CACHE = 'pellora-v1';
const FILES = ['./', 'index.html', 'pellora.js', 'pellora.wasm', 'pellora.data', 'icon.svg', 'manifest.webmanifest'];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page's own address with its query (?seed=...) is the page.
  const key = url.pathname.endsWith('/') ? './' : request;
  event.respondWith(caches.open(CACHE).then(async cache => {
    const kept = await cache.match(key, { ignoreSearch: true });
    const fresh = fetch(request).then(response => {
      if (response.ok && response.type === 'basic') cache.put(key, response.clone());
      return response;
    });
    if (kept) {
      event.waitUntil(fresh.catch(() => {}));
      return kept;
    }
    return fresh;
  }));
});
