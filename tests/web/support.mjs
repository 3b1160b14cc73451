// What the page's browser tests share: the page served from 127.0.0.1,
// Debian's Chromium driven by puppeteer-core, pages that record every
// request and console message, the program itself for the reference
// pictures, and a PNG reader.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';
import zlib from 'node:zlib';

import { servePage } from './page_server.mjs';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const pageFolder = path.resolve(process.env.LEAFSHOW_PAGE || path.join(top, 'build/web'));
export const programPath = path.resolve(process.env.LEAFSHOW_BINARY || path.join(top, 'build/gcc/app/leafshow'));

// The browser: LEAFSHOW_BROWSER, or the first Chromium on PATH.
export function browserPath() {
  if (process.env.LEAFSHOW_BROWSER) return process.env.LEAFSHOW_BROWSER;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    for (const folder of (process.env.PATH || '').split(':')) {
      const candidate = path.join(folder || '.', name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium found on PATH; set LEAFSHOW_BROWSER to one');
}

// Headless Chromium with a profile of its own that is removed at close. It
// makes no connections of its own (this network refuses them), and runs
// without the sandbox only as root, where the sandbox cannot start.
export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-chromium-'));
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--disable-quic'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: browserPath(), headless: true, userDataDir: profile, args});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// The page served and a browser, for one test file.
export async function startSession() {
  const server = await servePage(pageFolder);
  const seen = server.record();
  const browser = await launchBrowser();
  const pages = [];
  return {
    server,
    browser,
    // A page that keeps every request to anywhere but the server from
    // leaving, and records it, and records console errors and warnings.
    async newPage() {
      const page = await browser.newPage();
      const record = {foreign: [], complaints: []};
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        const url = request.url();
        if (url.startsWith(server.url) || url.startsWith('data:') || url.startsWith('file:')) return request.continue();
        record.foreign.push(url);
        request.abort();
      });
      page.on('console', (message) => {
        if (['error', 'warn', 'warning', 'assert'].includes(message.type())) record.complaints.push(`${message.type()}: ${message.text()}`);
      });
      page.on('pageerror', (error) => record.complaints.push(`uncaught: ${error.message}`));
      page.on('requestfailed', (request) => record.complaints.push(`failed: ${request.url()}`));
      page.on('response', (response) => {
        if (response.status() >= 400) record.complaints.push(`${response.status()}: ${response.url()}`);
      });
      pages.push(record);
      page.record = record;
      return page;
    },
    // Everything the pages asked for, checked once they are done.
    requestsProblems() {
      const strange = seen.requests.filter((url) => !pageFileOf(url));
      return [...pages.flatMap((record) => record.foreign), ...strange, ...(seen.lost ? [`${seen.lost} requests not kept`] : [])];
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// The page's file an address on the server names, as its source is named
// (page.js for page.0123456789.js, index.html for the folder), else null.
export function pageFileOf(address) {
  const name = new URL(address, 'http://page/').pathname.slice(1) || 'index.html';
  if (['index.html', 'leafshow.webmanifest', 'service_worker.js', 'robots.txt'].includes(name)) return name;
  const named = /^(leafshow|page|show_loop|show_worker|icon-192|icon-512|icon-maskable-512)\.[0-9a-f]{10}(\.(?:js|css|png))$/.exec(name);
  return named ? named[1] + named[2] : null;
}

export const frameOf = (page) => page.evaluate(() => Number(document.body.dataset.frame));
export const stateOf = (page) => page.evaluate(() => document.body.dataset.state);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the page has computed frame n or later.
export function untilFrame(page, n, timeout = 30000) {
  return page.waitForFunction((last) => Number(document.body.dataset.frame) >= last, {polling: 'mutation', timeout}, n);
}
export function untilState(page, state, timeout = 30000) {
  return page.waitForFunction((wanted) => document.body.dataset.state === wanted, {polling: 'mutation', timeout}, state);
}

// A viewport in which the picture at a scale fits exactly, so the canvas is
// shown pixel for pixel: as wide as the picture, and tall enough for the
// title and the controls too, where the picture takes the page's width.
export function exactViewport(scale, {square = false, deviceScaleFactor = 1} = {}) {
  const width = (320 * scale) / deviceScaleFactor;
  return {width, height: Math.round(width * (square ? 5 / 8 : 3 / 4)) + 400, deviceScaleFactor};
}

// The worker that plays the show, once it runs.
export async function showWorker(page) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const workers = page.workers();
    if (workers.length) return workers[0];
    if (Date.now() > deadline) throw new Error('no worker plays the show');
    await sleep(20);
  }
}

// [when, frame] of the last frames the worker computed (when: its
// performance.now()); the page itself hears of the frame only once a second.
export async function computedFrames(page) {
  const worker = await showWorker(page);
  return worker.evaluate(() => (typeof loop === 'object' && loop ? loop.frames() : []));
}
export async function lastComputed(page) {
  const frames = await computedFrames(page);
  return frames.length ? frames[frames.length - 1][1] : 0;
}

// What the page shows of its canvas, RGBA row by row, in device pixels: a
// screenshot, since the canvas belongs to the worker that draws it.
export async function shownPicture(page) {
  const canvas = await page.$('#screen');
  return readPng(Buffer.from(await canvas.screenshot({type: 'png'})));
}

// A PNG file's pixels as RGBA: 8-bit grey, RGB, palette or RGBA, any
// filter, not interlaced (what the program writes, and more).
export function readPng(bytes) {
  if (bytes.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let width = 0, height = 0, depth = 0, type = 0, palette = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.subarray(at + 4, at + 8).toString('latin1');
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      [width, height, depth, type] = [body.readUInt32BE(0), body.readUInt32BE(4), body[8], body[9]];
      if (body[12] !== 0) throw new Error('interlaced PNG');
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = {0: 1, 2: 3, 3: 1, 6: 4}[type];
  if (!channels || (type !== 3 && depth !== 8)) throw new Error(`PNG colour type ${type}, depth ${depth}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const bitsPerPixel = channels * depth;
  const stride = Math.ceil((width * bitsPerPixel) / 8);
  const step = Math.max(1, bitsPerPixel / 8);
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= step ? out[x - step] : 0, b = up[x], c = x >= step ? up[x - step] : 0;
      let p;
      if (filter === 0) p = 0;
      else if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c, da = Math.abs(e - a), db = Math.abs(e - b), dc = Math.abs(e - c);
        p = da <= db && da <= dc ? a : db <= dc ? b : c;
      } else throw new Error(`PNG filter ${filter}`);
      out[x] = (line[x] + p) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4, row = y * stride;
      if (type === 3) {
        const bit = x * depth;
        const index = (rows[row + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgba, o, index * 3, index * 3 + 3);
        rgba[o + 3] = 255;
      } else if (type === 0) {
        rgba.fill(rows[row + x], o, o + 3);
        rgba[o + 3] = 255;
      } else {
        rows.copy(rgba, o, row + x * channels, row + x * channels + channels);
        if (channels === 3) rgba[o + 3] = 255;
      }
    }
  }
  return {width, height, rgba};
}

// The program's PNG export of the last frame of a headless run.
export function exportedFrame({from = 1, to, scale, square = false}) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-png-')), 'frame.png');
  try {
    execFileSync(programPath, ['--headless', '--from', String(from), '--to', String(to), '--scale', String(scale),
                               ...(square ? ['--square'] : []), '--png', file]);
    return readPng(fs.readFileSync(file));
  } finally {
    fs.rmSync(path.dirname(file), {recursive: true, force: true});
  }
}

// The 2000 bytes of display memory after frame n, as the program shows it.
export function displayAfter(n) {
  return execFileSync(programPath, ['--headless', '--from', String(n), '--to', String(n), '--dump-screen', '-'],
                      {maxBuffer: 4096});
}

// One browser for a test file: started before its tests and closed after
// them, when the page must have asked for nothing but its own files.
// useSession((session) => { ... }) hands the file the session as it starts.
export function useSession(take) {
  let session;
  before(async () => {
    session = await startSession();
    take(session);
  });
  after(async () => {
    const problems = session.requestsProblems();
    await session.close();
    assert.deepEqual(problems, [], 'the page asked for nothing but its own files');
  });
}

// A picture of the page's equal to the program's export, pixel for pixel;
// else how many pixels differ, and where the first is.
export function assertSamePicture(actual, expected, what) {
  assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`, `${what}: size`);
  if (actual.rgba.equals(expected.rgba)) return;
  let differing = 0, first = -1;
  for (let i = 0; i < actual.rgba.length; i += 4) {
    if (actual.rgba.readUInt32LE(i) !== expected.rgba.readUInt32LE(i)) {
      if (first < 0) first = i / 4;
      ++differing;
    }
  }
  assert.fail(`${what}: ${differing} pixels differ, the first at x ${first % actual.width}, y ${Math.floor(first / actual.width)}`);
}
