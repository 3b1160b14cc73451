// The page's service worker: it keeps the files of one build of the page,
// so that once seen the page plays offline as online, at any address of
// it (index.html or its folder, whatever the query says).
//
// The build puts kBuild in front of this: {id, files}, files mapping the
// name of each file kept ('./' for the page) to the SHA-256 of its
// contents, base64. Every file but the page, its manifest and this script is
// named by its contents, so a build's files never meet another's under one
// name; the digests keep the three that are not from being taken from
// another build. A build's files are kept whole or not at all, in a cache
// of the build's own, and a build kept whole removes the caches of the
// builds before it (of this folder only: another page on the same host
// keeps its own).
//
// Nothing governs this script but the browser's rules for service
// workers: the page's policy (a <meta> in index.html) does not reach it,
// and a static host sends it no headers. So it stays within what the
// browser gives it, the page's folder on the page's origin: it answers
// only for the files it keeps, fetches only those, and leaves every other
// request to the browser.
//
// The page and its manifest come from the network first, so a new build
// is seen on the first visit after it is put up (its files, named anew,
// come from the network too); only where the network fails are the kept
// ones used. The other files come from what is kept first. The browser
// looks for a new build of this script at each visit; a new one keeps its
// build (the files the visit fetched come from the browser's cache, not
// again from the host) and takes over at once.
'use strict';

/* global kBuild */
const kScope = new URL(self.registration.scope);
const kCachePrefix = `leafshow ${kScope.href} `;
const kCacheName = kCachePrefix + kBuild.id;
const kPage = './';
const kManifest = 'leafshow.webmanifest';

function digestOf(bytes) {
  return crypto.subtle.digest('SHA-256', bytes).then((digest) => btoa(String.fromCharCode(...new Uint8Array(digest))));
}

// A file of this build, as the browser's cache has it (what the visit that
// installs this worker fetched), else from the host; a file of another
// build under its name is refused.
async function fetchOfBuild(name, digest) {
  const names = name === kPage ? [kPage, 'index.html'] : [name];
  const tries = [...names.map((each) => [each, {cache: 'only-if-cached', mode: 'same-origin'}]), [name, {cache: 'no-cache'}]];
  for (const [each, how] of tries) {
    const response = await fetch(new URL(each, kScope), how).catch(() => null);
    if (!response || !response.ok) continue;
    const bytes = await response.arrayBuffer();
    // Kept as a plain answer: one the host reached by a redirect could not
    // answer a navigation.
    if ((await digestOf(bytes)) === digest) return new Response(bytes, {status: 200, headers: response.headers});
  }
  throw new Error(`${name}: no copy of build ${kBuild.id}`);
}

async function keepBuild() {
  const responses = await Promise.all(Object.entries(kBuild.files).map(([name, digest]) => fetchOfBuild(name, digest)));
  const cache = await caches.open(kCacheName);
  try {
    await Promise.all(Object.keys(kBuild.files).map((name, i) => cache.put(new URL(name, kScope), responses[i])));
  } catch (error) {
    await caches.delete(kCacheName);
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepBuild().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith(kCachePrefix) && name !== kCacheName).map((name) => caches.delete(name)))));
});

function kept(name) {
  return caches.open(kCacheName).then((cache) => cache.match(new URL(name, kScope))).then((response) => response || Response.error());
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== kScope.origin || !url.pathname.startsWith(kScope.pathname)) return;
  const name = url.pathname.slice(kScope.pathname.length);
  if ((name === '' || name === 'index.html') && request.mode === 'navigate') {
    event.respondWith(fetch(request).catch(() => kept(kPage)));
  } else if (name === kManifest) {
    event.respondWith(fetch(request).catch(() => kept(kManifest)));
  } else if (name !== kPage && Object.hasOwn(kBuild.files, name)) {
    event.respondWith(kept(name).then((response) => (response.type === 'error' ? fetch(request) : response)));
  }
});
