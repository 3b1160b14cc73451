// The page as an app: a first visit fetches each file once and compiles the
// engine once, and its service worker keeps the page's files from what the
// visit fetched; once seen, the page plays offline at any address of it;
// the browser finds nothing that keeps it from being installed; a new build
// is shown on the first visit after it and then kept whole in place of the
// old one, and a host that serves two builds at once gets neither kept.
// Each test serves the page at an origin of its own, so each begins with
// no service worker and nothing kept. node --test tests/web/ (scripts/test.sh
// runs it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from './page_server.mjs';
import { assertSamePicture, exactViewport, exportedFrame, frameOf, launchBrowser, pageFileOf, pageFolder, sleep, shownPicture,
         untilFrame, untilState } from './support.mjs';

const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

let browser, scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-offline-'));
});
after(async () => {
  await browser.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// A copy of a page's folder, served at an origin of its own, which the
// browser has never seen (swap() puts another folder in its place, as
// scripts/web.sh does).
async function servedCopy(from) {
  const folder = fs.mkdtempSync(path.join(scratch, 'page-'));
  fs.cpSync(from, folder, {recursive: true});
  const server = await servePage(folder);
  const pages = [];
  return {
    server,
    async newPage() {
      const page = await browser.newPage();
      pages.push(page);
      return page;
    },
    swap(next) {
      fs.renameSync(folder, `${folder}.old`);
      fs.cpSync(next, folder, {recursive: true});
      fs.rmSync(`${folder}.old`, {recursive: true});
    },
    async close() {
      for (const page of pages) await page.close();
      await server.close();
    },
  };
}

// Runs use(site) on a copy of a page's folder served as servedCopy serves
// it, closed after.
async function onSite(from, use) {
  const site = await servedCopy(from);
  try {
    await use(site);
  } finally {
    await site.close();
  }
}

// What a build's service worker keeps: {id, files}, as the build wrote it.
function buildOf(folder) {
  const first = fs.readFileSync(path.join(folder, 'service_worker.js'), 'utf8').split('\n')[0];
  return JSON.parse(/^const kBuild = (.*);$/.exec(first)[1]);
}

// The page's caches, each with the names of what it keeps (relative to the
// page's folder).
const cachesOf = (page) => page.evaluate(async () => {
  const found = {};
  for (const name of await caches.keys()) {
    const requests = await (await caches.open(name)).keys();
    found[name] = requests.map((request) => new URL(request.url).pathname.slice(1) || './').sort();
  }
  return found;
});

async function untilKept(page, build) {
  const wanted = {[`leafshow ${new URL(page.url()).origin}/ ${build.id}`]: Object.keys(build.files).sort()};
  for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(200)) {
    const found = await cachesOf(page);
    if (JSON.stringify(found) === JSON.stringify(wanted)) return;
  }
  assert.deepEqual(await cachesOf(page), wanted, 'the build kept whole, and nothing else');
}

// Another build of the page: this one's engine with sources that differ,
// so that some of its files differ too (the title and the style, whose file
// is then named anew), put together as the build does.
let anotherBuilt = null;
function anotherBuild() {
  if (anotherBuilt) return anotherBuilt;
  const sources = fs.mkdtempSync(path.join(scratch, 'sources-'));
  fs.cpSync(path.join(top, 'platform/web/page'), sources, {recursive: true});
  const edit = (name, change) => fs.writeFileSync(path.join(sources, name), change(fs.readFileSync(path.join(sources, name), 'utf8')));
  edit('index.html', (text) => text.replace('<h1>leafshow</h1>', '<h1>leafshow, built again</h1>'));
  edit('page.css', (text) => `${text}\nh1 { letter-spacing: 0.01em; }\n`);
  const engineFile = fs.readdirSync(pageFolder).find((name) => pageFileOf(name) === 'leafshow.js');
  const [loader, base64] = fs.readFileSync(path.join(pageFolder, engineFile), 'utf8').split("\nvar leafshowEngineBase64 = '");
  fs.writeFileSync(path.join(sources, 'loader.js'), loader);
  fs.writeFileSync(path.join(sources, 'engine.wasm'), Buffer.from(base64.slice(0, base64.indexOf("'")), 'base64'));
  const built = path.join(scratch, 'another');
  execFileSync(process.execPath, [path.join(top, 'platform/web/page_bundle.mjs'), path.join(sources, 'loader.js'),
                                  path.join(sources, 'engine.wasm'), sources, built]);
  anotherBuilt = built;
  return built;
}

// A page that has seen the site once: it plays, and its build is kept.
async function visited(site, viewport = exactViewport(2)) {
  const page = await site.newPage();
  await page.setViewport(viewport);
  await page.goto(site.server.url);
  await untilState(page, 'playing');
  await untilKept(page, buildOf(pageFolder));
  return page;
}

const titleOf = (page) => page.$eval('h1', (title) => title.textContent);

test('a first visit fetches each file once, compiles the engine once, and keeps the page', {timeout: 60000}, async () => {
  await onSite(pageFolder, async (site) => {
    const page = await site.newPage();
    await page.evaluateOnNewDocument(() => {
      window.compiled = 0;
      const compile = WebAssembly.compile;
      WebAssembly.compile = (...args) => {
        ++window.compiled;
        return compile.apply(WebAssembly, args);
      };
    });
    const first = site.server.record();
    await page.goto(site.server.url);
    await untilState(page, 'playing');
    const build = buildOf(pageFolder);
    await untilKept(page, build);
    first.stop();
    const fetched = first.requests.map(pageFileOf);
    assert.deepEqual(fetched.filter((name, i) => fetched.indexOf(name) !== i), [], `each once: ${first.requests}`);
    assert.ok(first.answers.every((status) => status === 200), `${first.answers}`);
    for (const name of ['index.html', 'leafshow.js', 'page.css', 'page.js', 'show_worker.js', 'show_loop.js', 'leafshow.webmanifest',
                        'service_worker.js']) {
      assert.ok(fetched.includes(name), `${name} among ${fetched}`);
    }
    assert.equal(await page.evaluate(() => window.compiled), 1, 'compiled once, in the page');
    const worker = page.workers()[0];
    assert.equal(await worker.evaluate(() => typeof leafshowEngineBase64), 'undefined', 'no WebAssembly in the worker');

    // The next visit asks the host for the page alone, which is unchanged;
    // the rest is what was kept.
    const again = site.server.record();
    await page.reload();
    await untilFrame(page, 2);
    again.stop();
    const askedAgain = again.requests.map(pageFileOf).filter((name) => !['leafshow.webmanifest', 'service_worker.js'].includes(name) &&
                                                                       !name.startsWith('icon-'));
    assert.deepEqual(askedAgain, ['index.html'], `${again.requests}`);
    assert.equal(again.answers[again.requests.findIndex((address) => pageFileOf(address) === 'index.html')], 304);
  });
});

test('once seen, the page plays offline, at any address of it', {timeout: 60000}, async () => {
  await onSite(pageFolder, async (site) => {
    const page = await visited(site);
    await site.server.close();

    for (const [address, frame] of [['', 0], ['?from=4000&to=4003', 4003], ['index.html?from=8707&to=8707&utm=x', 8707]]) {
      await page.goto(`${site.server.url}${address}`);
      if (frame) {
        await untilState(page, 'ended');
        assert.equal(await frameOf(page), frame, address);
        await sleep(150);
        assertSamePicture(await shownPicture(page), exportedFrame({from: frame, to: frame, scale: 2}), `offline, ${address}`);
      } else {
        await untilFrame(page, 20);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'playing');
      }
    }
  });
});

test('the browser finds the page installable, its manifest without fault', {timeout: 30000}, async () => {
  await onSite(pageFolder, async (site) => {
    const page = await visited(site);
    const devtools = await page.createCDPSession();
    assert.deepEqual((await devtools.send('Page.getInstallabilityErrors')).installabilityErrors, []);
    const manifest = await devtools.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const icons = JSON.parse(manifest.data).icons.map(({sizes, purpose}) => `${sizes} ${purpose}`);
    assert.deepEqual(icons, ['192x192 any', '512x512 any', '512x512 maskable']);
  });
});

test('a new build is shown on the first visit after it, then kept whole in place of the old', {timeout: 120000}, async () => {
  const next = anotherBuild();
  await onSite(pageFolder, async (site) => {
    const page = await visited(site);

    site.swap(next);
    await page.reload();
    await untilState(page, 'playing');
    assert.equal(await titleOf(page), 'leafshow, built again', 'the new build, on the first visit after it');
    await untilKept(page, buildOf(next));

    await site.server.close();
    await page.reload();
    await untilFrame(page, 20);
    assert.equal(await titleOf(page), 'leafshow, built again', 'offline, the new build');
  });
});

// A host part way through putting a build up: the new page, the old
// service worker. The worker keeps nothing rather than the page of one
// build with the files of another.
test('a host that serves two builds at once gets neither kept', {timeout: 60000}, async () => {
  const next = anotherBuild();
  await onSite(pageFolder, async (site) => {
    const folder = fs.mkdtempSync(path.join(scratch, 'mixed-'));
    fs.cpSync(pageFolder, folder, {recursive: true});
    fs.cpSync(next, folder, {recursive: true, filter: (name) => !name.endsWith('service_worker.js')});
    site.swap(folder);
    const page = await site.newPage();
    await page.goto(site.server.url);
    await untilState(page, 'playing');
    await sleep(3000);
    const worker = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return {active: Boolean(registration && registration.active)};
    });
    assert.deepEqual({...worker, caches: await cachesOf(page)}, {active: false, caches: {}});
  });
});
