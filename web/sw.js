// The page's service worker: after one visit the page plays with no server.
// One cache per release, named by a digest of all its files and filled whole
// when the worker installs (offline.py writes the name and the list in at
// build time); a page is served from its release's cache alone, so it never
// mixes two releases' files, and the older caches go when a new one takes over.
'use strict';
var CACHE = '@CACHE@';
var FILES = [/* @FILES@ */];

self.addEventListener('install', function(event) {
  // addAll stores every file or none. 'no-cache' asks the server whether what
  // the browser's cache holds is still current (it may be the old release).
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    return cache.addAll(FILES.map(function(name) { return new Request(name, { cache: 'no-cache' }); }));
  }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(name) { return name !== CACHE && name.lastIndexOf('velto-', 0) === 0; })
                            .map(function(name) { return caches.delete(name); }));
  }));
});

// The page asks whether the music is there (HEAD) before it starts, and
// fetches it after the first frame; both are answered from the cache.
self.addEventListener('fetch', function(event) {
  var method = event.request.method;
  if (method !== 'GET' && method !== 'HEAD') return;
  event.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(event.request, { ignoreSearch: true, ignoreMethod: true });
  }).then(function(hit) {
    if (!hit) return fetch(event.request);
    return method === 'HEAD' ? new Response(null, { status: hit.status, headers: hit.headers }) : hit;
  }));
});

// The page asks a new release to take over while it is untouched; it does so
// only when that page is the one page open, which then reloads whole.
self.addEventListener('message', function(event) {
  if (event.data !== 'take-over') return;
  event.waitUntil(self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then(function(open) {
    if (open.length === 1) return self.skipWaiting();
  }));
});
