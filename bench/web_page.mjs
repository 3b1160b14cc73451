// Measures the page as bench/README.md quotes it, in headless Chromium:
//   - its size: every file of the built page, before compression;
//   - the time from navigation to the first frame on the canvas, best and
//     median of 9 loads;
//   - the pace: the gaps between frames over a minute of play (the longest,
//     the 99th percentile) and the frames in each 10 s of it;
//   - the CPU time of all the browser's threads while the page plays,
//     side by side with a reference page that only puts a picture of the
//     same size, in the same place, up 18.2 times a second from a worker,
//     the two in two browsers at once, then the other way round, at several
//     window sizes;
//   - the layout shift while the page loads and starts, at phone, tablet
//     and desktop sizes;
//   - offline: once the page has been seen, the time from navigation to the
//     first frame shown with the host gone, and what the browser's check
//     for installing it as an app finds missing.
// Usage: node bench/web_page.mjs [PAGE-FOLDER] [--seconds N] [--only NAME] [--sizes WxH,...]
// (N: the seconds of each measurement, 60 by default; NAME: size, first,
// pace, cpu, shift or offline; the sizes are the windows the CPU is
// measured in.)
// (scripts/web.sh builds the page into build/web; npm ci installs puppeteer-core.)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { servePage } from '../tests/web/page_server.mjs';
import { computedFrames, launchBrowser, sleep } from '../tests/web/support.mjs';
import { boxOf, serveReference } from './web_reference.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const seconds = Number(option('--seconds', '60'));
const only = option('--only', '');
const cpuSizes = option('--sizes', '800x600,1366x768,1920x1080').split(',').map((size) => size.split('x').map(Number));
const wanted = (name) => !only || only === name;
const folder = path.resolve(args[0] || 'build/web');

// Every process of the browser: its own and all it started.
function processTree(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grown = true;
      }
    }
  }
  return tree;
}

// Seconds of CPU each process of the tree has used so far: the sum of its
// threads' run times, which the scheduler counts in nanoseconds (the
// process's own figures count whole clock ticks, too coarse for a few
// percent of a core).
function cpuSeconds(root) {
  const used = new Map();
  for (const pid of processTree(root)) {
    try {
      let nanoseconds = 0;
      for (const thread of fs.readdirSync(`/proc/${pid}/task`)) {
        nanoseconds += Number(fs.readFileSync(`/proc/${pid}/task/${thread}/schedstat`, 'utf8').split(' ')[0]);
      }
      used.set(pid, nanoseconds / 1e9);
    } catch {
      // gone meanwhile
    }
  }
  return used;
}

// Share of one core the browser used over the next `seconds`.
async function coreShare(browser, seconds) {
  const root = browser.process().pid;
  const before = cpuSeconds(root);
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const after = cpuSeconds(root);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  let used = 0;
  const byKind = {};
  for (const [pid, total] of after) {
    const spent = total - (before.get(pid) || 0);
    used += spent;
    let kind = 'browser';
    try {
      kind = (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/) || [, 'browser'])[1];
    } catch {
      // gone meanwhile
    }
    byKind[kind] = (byKind[kind] || 0) + spent / elapsed;
  }
  if (process.env.LEAFSHOW_BENCH_DETAIL) console.log(Object.fromEntries(Object.entries(byKind).map(([k, v]) => [k, (v * 100).toFixed(2)])));
  return {share: used / elapsed, processes: after.size};
}


if (wanted('size')) {
  const files = fs.readdirSync(folder).filter((name) => fs.statSync(path.join(folder, name)).isFile());
  let total = 0, gzipped = 0;
  console.log('== the page\'s files');
  for (const name of files.sort()) {
    const bytes = fs.readFileSync(path.join(folder, name));
    total += bytes.length;
    gzipped += zlib.gzipSync(bytes, {level: 9}).length;
    console.log(`${name.padEnd(14)} ${String(bytes.length).padStart(8)} bytes`);
  }
  console.log(`${'all'.padEnd(14)} ${String(total).padStart(8)} bytes (${(total / 1024).toFixed(1)} KiB; gzipped ${(gzipped / 1024).toFixed(1)} KiB)`);
}

const server = await servePage(folder);
const reference = await serveReference();
const browser = await launchBrowser();
// The best, median and worst time from navigation to the first frame
// shown, of 9 loads.
async function firstFrames(page, url) {
  const times = [];
  for (let i = 0; i < 9; ++i) {
    await page.goto('about:blank');
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.firstFrameMs, {polling: 'mutation'});
    times.push(Number(await page.evaluate(() => document.body.dataset.firstFrameMs)));
  }
  times.sort((a, b) => a - b);
  console.log(`best ${times[0].toFixed(1)} ms, median ${times[4].toFixed(1)} ms, worst ${times[8].toFixed(1)} ms`);
}

const untilPlaying = (page, frames) =>
  page.waitForFunction((n) => Number(document.body.dataset.frame) > n, {polling: 'mutation', timeout: 60000}, frames);
try {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 600});

  if (wanted('first')) {
    console.log('\n== navigation to the first frame shown (9 loads, 800x600)');
    await firstFrames(page, server.url);
  }

  if (wanted('pace')) {
    console.log(`\n== the pace over ${seconds} s of play (800x600; when the worker computed each frame)`);
    await page.goto(server.url);
    await untilPlaying(page, 5);
    const began = (await computedFrames(page)).length;
    await sleep(seconds * 1000);
    const times = (await computedFrames(page)).slice(began).map(([when]) => when);
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    const counts = [];
    for (let start = times[0]; start + 10000 <= times[times.length - 1]; start += 10000) {
      counts.push(times.filter((t) => t >= start && t < start + 10000).length);
    }
    console.log(`${times.length} frames; gaps: longest ${gaps[gaps.length - 1].toFixed(1)} ms, ` +
                `99th percentile ${gaps[Math.floor(gaps.length * 0.99)].toFixed(1)} ms, shortest ${gaps[0].toFixed(1)} ms ` +
                `(a tick is 54.9 ms)`);
    console.log(`frames in each 10 s: ${counts.join(', ')}`);
  }

  if (wanted('cpu')) {
    // Two browsers at once, one playing the page and one the reference, so
    // that whatever else the machine does weighs on both alike; then the
    // other way round, so that neither gains from being the first started.
    console.log(`\n== CPU of all of a browser's processes, the page and the reference side by side (2 x ${seconds / 2} s)`);
    const other = await launchBrowser();
    try {
      const second = await other.newPage();
      for (const [width, height] of cpuSizes) {
        let pageUse = 0, referenceUse = 0, frames = 0, box = null, scale = 0;
        for (const [playing, referring] of [[page, second], [second, page]]) {
          await playing.setViewport({width, height});
          await referring.setViewport({width, height});
          await playing.goto(server.url);
          await untilPlaying(playing, 20);
          box = await boxOf(playing);
          scale = await playing.$eval('#screen', (canvas) => canvas.dataset.scale);
          await referring.goto(`${reference.url}?box=${box.join(',')}`);
          await sleep(2000);
          const before = await computedFrames(playing);
          const [used, referred] = await Promise.all([coreShare(playing.browser(), seconds / 2),
                                                      coreShare(referring.browser(), seconds / 2)]);
          frames += (await computedFrames(playing)).length - before.length;
          pageUse += used.share / 2;
          referenceUse += referred.share / 2;
          await playing.goto('about:blank');
          await referring.goto('about:blank');
        }
        console.log(`${width}x${height}: page ${(pageUse * 100).toFixed(2)} % of a core (${frames} frames, a ${box[0]}x${box[1]} ` +
                    `picture at scale ${scale}), reference ${(referenceUse * 100).toFixed(2)} %: ${(pageUse / referenceUse).toFixed(3)}x`);
      }
      await sleep(2000);
      console.log(`a blank page: ${((await coreShare(browser, seconds / 2)).share * 100).toFixed(2)} % of a core`);
    } finally {
      await other.close();
    }
  }

  if (wanted('shift')) {
    console.log('\n== layout shift from navigation to 4 s of play (the sum of every shift, none after input)');
    const sizes = [[320, 568, 2, true], [390, 844, 3, true], [844, 390, 3, true], [768, 1024, 2, true], [800, 600, 1, false],
                   [1280, 800, 1, false], [1920, 1080, 1, false]];
    for (const [width, height, deviceScaleFactor, touch] of sizes) {
      const shifts = await browser.newPage();
      await shifts.setViewport({width, height, deviceScaleFactor, isMobile: touch, hasTouch: touch});
      await shifts.evaluateOnNewDocument(() => {
        window.layoutShift = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.layoutShift += entry.value;
        }).observe({type: 'layout-shift', buffered: true});
      });
      await shifts.goto(server.url);
      await untilPlaying(shifts, 1);
      await sleep(4000);
      console.log(`${width}x${height}${touch ? ' (touch)' : ''}: ${(await shifts.evaluate(() => window.layoutShift)).toFixed(4)}`);
      await shifts.close();
    }
  }

  if (wanted('offline')) {
    console.log('\n== offline: once seen, navigation to the first frame shown with the host gone (9 loads, 800x600)');
    const site = await servePage(folder);  // an origin of its own, with nothing kept yet
    const visitor = await browser.newPage();
    await visitor.setViewport({width: 800, height: 600});
    await visitor.goto(site.url);
    await untilPlaying(visitor, 1);
    await visitor.waitForFunction(async () => (await navigator.serviceWorker.ready) && (await caches.keys()).length === 1, {polling: 100});
    const {installabilityErrors} = await (await visitor.createCDPSession()).send('Page.getInstallabilityErrors');
    await site.close();
    await firstFrames(visitor, site.url);
    console.log(`installability: ${installabilityErrors.length ? installabilityErrors.map((error) => error.errorId).join(', ') : 'nothing missing'}`);
    await visitor.close();
  }
} finally {
  await browser.close();
  await server.close();
  await reference.close();
}
