// The page kept for use without the network. scripts/build-web writes this file into the site
// with `kSite` before it: the build's name (from the digests of all its files) and each file's
// SHA-256 digest; and program_pair.js, whose choice of the program's pair (`vigenereProgram`)
// is the page's: the other pair is never fetched nor kept. Each build has a cache of its own, named by that; it is filled whole at
// install, every file checked against its digest, or not at all, so a server half way through
// replacing the site is never taken for a build. A page is served from the cache of the build
// its document came from, whichever worker answers, so no page ever gets one build's glue with
// another's wasm: a new build is taken at the next load of the page after its install, and an
// older build's cache is removed once no open page uses it.
'use strict';

const kCachePrefix = 'vigenere-build-';
const kOwnCache = kCachePrefix + kSite.build;
// Which build each open page came from, kept for the worker that comes after this one.
const kPagesCache = 'vigenere-pages';
const pageBuilds = new Map();

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// One file of the build, checked against its digest: what the browser's HTTP cache holds (the
// page has just loaded it, on a first visit), else the server's answer.
async function fetchChecked(name) {
  for (const mode of ['force-cache', 'no-cache']) {
    const response = await fetch(new Request(name, { cache: mode }));
    if (!response.ok) continue;
    const bytes = await response.arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== kSite.files[name]) continue;
    const type = response.headers.get('Content-Type');
    return new Response(bytes, { headers: type ? { 'Content-Type': type } : {} });
  }
  throw new Error(`${name}: the server has no file of this build by that name`);
}

// The line for a browser without script modules: a browser that runs this worker has them, and
// never asks for it.
const kNeverAsked = ['no_modules.js'];

async function takeBuild() {
  const names = Object.keys(kSite.files).filter(
    (name) => !vigenereProgram.unused.includes(name) && !kNeverAsked.includes(name));
  const checked = await Promise.all(names.map(fetchChecked));
  try {
    const cache = await caches.open(kOwnCache);
    await Promise.all(names.map((name, i) => cache.put(name, checked[i])));
  } catch (error) {
    await caches.delete(kOwnCache);
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(takeBuild().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(removeUnused());
});

// A page's record: its build, and when its document was served.
async function recordOf(pages, clientId) {
  const kept = await pages.match(`page/${clientId}`);
  return kept ? kept.json() : null;
}

async function buildOfPage(clientId) {
  if (!pageBuilds.has(clientId)) {
    const record = await recordOf(await caches.open(kPagesCache), clientId);
    pageBuilds.set(clientId, record ? record.build : kSite.build);
  }
  return pageBuilds.get(clientId);
}

// A page served a moment ago may not be among the open pages yet: its document is still on the
// way. Its record is kept for this long even so.
const kNewPageMilliseconds = 60000;

// Removes the caches of builds no open page came from, and what is known of closed pages.
async function removeUnused() {
  const open = new Set((await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
    .map((client) => client.id));
  const pages = await caches.open(kPagesCache);
  const used = new Set([kOwnCache]);
  for (const request of await pages.keys()) {
    const id = new URL(request.url).pathname.split('/').pop();
    const record = await recordOf(pages, id);
    if (record && (open.has(id) || Date.now() - record.served < kNewPageMilliseconds)) {
      used.add(kCachePrefix + record.build);
    } else {
      pageBuilds.delete(id);
      await pages.delete(request);
    }
  }
  for (const name of await caches.keys()) {
    if (name.startsWith(kCachePrefix) && !used.has(name)) await caches.delete(name);
  }
}

async function openPage(event) {
  const page = await (await caches.open(kOwnCache)).match('index.html');
  if (!page) return fetch(event.request);
  const id = event.resultingClientId;
  if (id) {
    pageBuilds.set(id, kSite.build);
    event.waitUntil((async () => {
      const record = JSON.stringify({ build: kSite.build, served: Date.now() });
      await (await caches.open(kPagesCache)).put(`page/${id}`, new Response(record));
      await removeUnused();
    })());
  }
  return page;
}

async function fileOfPage(event, name) {
  const build = event.clientId ? await buildOfPage(event.clientId) : kSite.build;
  const cached = await (await caches.open(kCachePrefix + build)).match(name);
  return cached || fetch(event.request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.method !== 'GET' || url.origin !== scope.origin ||
      !url.pathname.startsWith(scope.pathname)) {
    return;
  }
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (request.mode === 'navigate') {
    if (name === 'index.html') event.respondWith(openPage(event));
    return;
  }
  if (name.includes('/') || name === 'service-worker.js') return;
  event.respondWith(fileOfPage(event, name));
});
