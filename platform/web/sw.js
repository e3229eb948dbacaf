// The page's service worker: every file of one build in a cache named by the
// build's hash (scripts/web-pack.js stamps both in), so that a later visit
// starts from the cache and plays without a network. A new build changes
// this file, the browser installs it beside the old one, and the old cache
// goes once the new one is complete.
'use strict';
const version = "unpacked";
const files = [/* the cached files */];
const cacheName = 'bayline-' + version;

self.addEventListener('install', (event) => {
  // Fresh from the server (revalidated), never an older copy from the HTTP cache.
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('bayline-') && n !== cacheName).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  // The folder's address is the page; the query (?level=3) chooses within it.
  const name = url.pathname === scope.pathname ? 'bayline.html' : url.pathname.slice(scope.pathname.length);
  if (!files.includes(name)) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(name))
    .then((hit) => hit || fetch(request)));
});
