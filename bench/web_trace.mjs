// Where the page's CPU goes, from Chromium's own tracing: the thread time
// of every task, summed by thread, and the costliest kinds of event, over a
// few seconds of play in headless Chromium.
//   --reference       the reference the CPU is measured against instead
//                     (web_reference.mjs), its picture where the page's is
//   --still-timeline  the page, its timeline kept where it was after the
//                     first frames (the worker's reports of the frame, but
//                     the first three, kept from the page), to see what
//                     following the show costs
// Usage: node bench/web_trace.mjs [PAGE-FOLDER] [--size WxH] [--seconds N] [--reference | --still-timeline]
// (the size 800x600 and 10 s by default; scripts/web.sh builds the page into
// build/web; npm ci installs puppeteer-core.)
import path from 'node:path';

import { servePage } from '../tests/web/page_server.mjs';
import { launchBrowser, sleep } from '../tests/web/support.mjs';
import { boxOf, serveReference } from './web_reference.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const flag = (name) => {
  const at = args.indexOf(name);
  return at >= 0 && args.splice(at, 1).length > 0;
};
const [width, height] = option('--size', '800x600').split('x').map(Number);
const seconds = Number(option('--seconds', '10'));
const asReference = flag('--reference'), stillTimeline = flag('--still-timeline');
const folder = path.resolve(args[0] || 'build/web');
if (!width || !height || !(seconds > 0) || (asReference && stillTimeline)) {
  console.error('usage: node bench/web_trace.mjs [PAGE-FOLDER] [--size WxH] [--seconds N] [--reference | --still-timeline]');
  process.exit(2);
}

const server = await servePage(folder);
const reference = await serveReference();
const browser = await launchBrowser();
let trace;
try {
  const page = await browser.newPage();
  await page.setViewport({width, height});
  if (stillTimeline) {
    await page.evaluateOnNewDocument(() => {
      let told = 0;
      const handler = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
      Object.defineProperty(Worker.prototype, 'onmessage', {
        get() {
          return handler.get.call(this);
        },
        set(receive) {
          handler.set.call(this, (event) => {
            if (event.data.type !== 'frame' || ++told <= 3) receive(event);
          });
        },
      });
    });
  }
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.frame) > 0 && document.body.dataset.state === 'playing',
                             {polling: 'mutation', timeout: 60000});
  if (asReference) await page.goto(`${reference.url}?box=${(await boxOf(page)).join(',')}`);
  await sleep(2000);
  await page.tracing.start({categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel']});
  await sleep(seconds * 1000);
  trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString());
} finally {
  await browser.close();
  await server.close();
  await reference.close();
}

const events = trace.traceEvents || trace;
const threadNames = new Map();
for (const event of events) {
  if (event.ph === 'M' && event.name === 'thread_name') threadNames.set(`${event.pid}:${event.tid}`, event.args.name);
}
// Thread time (tdur, else wall time) in ms a second of play.
const perSecond = (microseconds) => microseconds / 1000 / seconds;
const byThread = new Map(), byEvent = new Map();
for (const event of events) {
  if (event.ph !== 'X') continue;
  const thread = threadNames.get(`${event.pid}:${event.tid}`) || `thread ${event.tid}`;
  const spent = event.tdur ?? event.dur ?? 0;
  // Every task of a thread is one of these at the top; nested events are
  // counted only by name.
  if (event.name === 'ThreadControllerImpl::RunTask') byThread.set(thread, (byThread.get(thread) || 0) + spent);
  const key = `${thread}: ${event.name}`;
  const sum = byEvent.get(key) || {count: 0, spent: 0};
  sum.count += 1;
  sum.spent += spent;
  byEvent.set(key, sum);
}
console.log(`== ${asReference ? 'the reference' : stillTimeline ? 'the page, its timeline still' : 'the page'}, ${width}x${height}, ` +
            `${seconds} s: the tasks' thread time, ms a second`);
for (const [thread, spent] of [...byThread].sort((a, b) => b[1] - a[1])) {
  if (perSecond(spent) >= 0.01) console.log(`${perSecond(spent).toFixed(2).padStart(8)}  ${thread}`);
}
console.log('== the costliest events (nested in one another), ms a second and how many a second');
for (const [key, {count, spent}] of [...byEvent].sort((a, b) => b[1].spent - a[1].spent).slice(0, 30)) {
  console.log(`${perSecond(spent).toFixed(2).padStart(8)} ${(count / seconds).toFixed(1).padStart(7)}  ${key}`);
}
