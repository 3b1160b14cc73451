// Measures the page as the README quotes it, in headless Chromium:
//   - its size: every file of the built page, before compression;
//   - the time from navigation to the first frame on the canvas, best and
//     median of 9 loads;
//   - the CPU time of all the browser's processes over 60 s of play, against
//     the same browser showing a blank page for as long.
// Usage: node bench/web_page.mjs [PAGE-FOLDER] [--seconds N] [--viewport WxH]
// (scripts/web.sh builds the page into build/web; npm ci installs puppeteer-core.)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import zlib from 'node:zlib';

import { servePage } from '../tests/web/page_server.mjs';
import { launchBrowser, sleep } from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const seconds = Number(option('--seconds', '60'));
const [viewWidth, viewHeight] = option('--viewport', '800x600').split('x').map(Number);
const folder = path.resolve(args[0] || 'build/web');

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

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

// Seconds of CPU each process of the tree has used so far.
function cpuSeconds(root) {
  const used = new Map();
  for (const pid of processTree(root)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      used.set(pid, (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
    } catch {
      // gone meanwhile
    }
  }
  return used;
}

// Share of one core the browser used over the next `seconds`.
async function coreShare(browser) {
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
  if (process.env.LEAFSHOW_BENCH_DETAIL) console.log(byKind);
  return {share: used / elapsed, processes: after.size};
}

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

// The reference page, laid out as the page lays out the picture at scale 2.
const referenceFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-reference-'));
fs.writeFileSync(path.join(referenceFolder, 'index.html'), `<!doctype html>
<body style="margin:0;background:#000"><div style="position:relative;height:calc(100vh - 3rem)">
<canvas id="c" width="640" height="480" style="position:absolute;image-rendering:pixelated"></canvas></div>
<script>
const canvas = document.getElementById('c');
const fit = () => { const u = Math.floor(Math.min(innerWidth / 4, (innerHeight - 48) / 3));
  Object.assign(canvas.style, {width: 4 * u + 'px', height: 3 * u + 'px', left: (innerWidth - 4 * u) / 2 + 'px'}); };
fit();
const offscreen = canvas.transferControlToOffscreen();
new Worker('worker.js').postMessage(offscreen, [offscreen]);
</script>`);
fs.writeFileSync(path.join(referenceFolder, 'worker.js'), `onmessage = (event) => {
  const context = event.data.getContext('2d', {alpha: false});
  const picture = new ImageData(640, 480);
  let n = 0;
  const tick = () => { picture.data.fill(++n & 255); context.putImageData(picture, 0, 0); setTimeout(tick, 65536000 / 1193182); };
  tick();
};`);

const server = await servePage(folder);
const reference = await servePage(referenceFolder);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({width: viewWidth, height: viewHeight});

  console.log('\n== navigation to the first frame shown (9 loads)');
  const times = [];
  for (let i = 0; i < 9; ++i) {
    await page.goto('about:blank');
    await page.goto(server.url);
    await page.waitForFunction(() => document.body.dataset.firstFrameMs, {polling: 'mutation'});
    times.push(Number(await page.evaluate(() => document.body.dataset.firstFrameMs)));
  }
  times.sort((a, b) => a - b);
  console.log(`best ${times[0].toFixed(1)} ms, median ${times[4].toFixed(1)} ms, worst ${times[8].toFixed(1)} ms`);

  console.log(`\n== CPU of all the browser's processes over ${seconds} s, viewport ${viewWidth}x${viewHeight}`);
  await page.goto('about:blank');
  await sleep(2000);
  const idle = await coreShare(browser);
  console.log(`blank page:   ${(idle.share * 100).toFixed(2)} % of a core (${idle.processes} processes)`);
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.frame) > 20, {polling: 'mutation'});
  const scale = await page.$eval('#screen', (canvas) => canvas.dataset.scale);
  const firstFrame = Number(await page.evaluate(() => document.body.dataset.frame));
  const playing = await coreShare(browser);
  const frames = Number(await page.evaluate(() => document.body.dataset.frame)) - firstFrame;
  console.log(`page playing: ${(playing.share * 100).toFixed(2)} % of a core (${playing.processes} processes; ` +
              `${frames} frames at scale ${scale})`);
  await page.goto(reference.url);
  await sleep(2000);
  const least = await coreShare(browser);
  console.log(`reference:    ${(least.share * 100).toFixed(2)} % of a core (${least.processes} processes)`);
} finally {
  await browser.close();
  await server.close();
  await reference.close();
  fs.rmSync(referenceFolder, {recursive: true, force: true});
}
