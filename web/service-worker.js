// service-worker.js - the site kept in the browser, so that a second visit plays offline.
// Owns: one cache per build of the site, named by the build's hash, holding every file the
// build wrote; older builds' caches go once this one is ready. scripts/build-web.sh puts the
// build's `site` (its hash and the files' sizes, as in site.json) before these lines.
/* global site */
const cacheName = `show-${site.build}`;
const files = ['./', 'site.json', ...Object.keys(site.sizes)];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files))
        .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((n) => n.startsWith('show-') && n !== cacheName)
            .map((n) => caches.delete(n))))
        .then(() => self.clients.claim()));
});

// The build's own files from the cache (the page's URL whatever its parameters); anything else
// from the network.
self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
    event.respondWith(caches.open(cacheName)
        .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
        .then((kept) => kept ?? fetch(request)));
});
