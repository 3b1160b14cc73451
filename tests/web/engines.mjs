// The other engines a visitor's browser may have, driven alike for the
// tests that must hold in each: Firefox (Debian's firefox-esr, through
// puppeteer-core over WebDriver BiDi) and WebKitGTK, Safari's engine
// (WebKitWebDriver driving its MiniBrowser on a virtual X display). Each
// gives a page with the same few operations:
//   open(address, {width, height, deviceScaleFactor})   the viewport, then the address; false
//                                                        where the browser's window cannot be so small
//   evaluate(fn, ...args)                                fn run in the page, its result
//   until(fn, arg)                                       waits until fn(arg) is true in the page
//   press(key)                                           a key pressed and let go ('Escape')
//   picture()                                            the canvas as shown, RGBA in device pixels
//   close()
// and says which pixel ratios it can show (ratios).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

import { readPng, sleep } from './support.mjs';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

// The first of these programs that can be run, else null.
function programOf(...candidates) {
  for (const candidate of candidates) {
    const folders = candidate.includes('/') ? [''] : (process.env.PATH || '').split(':');
    for (const folder of folders) {
      const file = folder ? path.join(folder, candidate) : candidate;
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  return null;
}

async function untilTrue(check, what, timeout) {
  for (const deadline = Date.now() + timeout; ; await sleep(50)) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
  }
}

// The canvas's box in the page, in CSS pixels.
const canvasBox = () => {
  const r = document.getElementById('screen').getBoundingClientRect();
  return {left: r.left, top: r.top, width: r.width, height: r.height, ratio: window.devicePixelRatio};
};

function cropped(png, left, top, width, height) {
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) png.rgba.copy(rgba, y * width * 4, ((top + y) * png.width + left) * 4, ((top + y) * png.width + left + width) * 4);
  return {width, height, rgba};
}

// Firefox, or null where there is none (LEAFSHOW_FIREFOX names another).
export async function startFirefox() {
  const program = process.env.LEAFSHOW_FIREFOX || programOf('firefox-esr', 'firefox');
  if (!program) return null;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-firefox-'));
  const browser = await puppeteer.launch({browser: 'firefox', protocol: 'webDriverBiDi', executablePath: program, headless: true,
                                          userDataDir: profile});
  const page = await browser.newPage();
  return {
    name: `Firefox ${(await browser.version()).split('/')[1]}`,
    ratios: [1, 2, 3],
    async open(address, {width, height, deviceScaleFactor = 1}) {
      await page.setViewport({width, height, deviceScaleFactor});
      await page.goto(address);
      return true;
    },
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    until: (fn, arg, timeout = 30000) => page.waitForFunction(fn, {polling: 50, timeout}, arg),
    press: (key) => page.keyboard.press(key),
    async picture() {
      const shot = readPng(Buffer.from(await (await page.$('#screen')).screenshot({type: 'png'})));
      return shot;
    },
    async close() {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.once('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const {port} = server.address();
    server.close(() => resolve(port));
  });
});

// WebKitGTK's MiniBrowser on a virtual X display of its own, or the reason
// it cannot run here. The driver's own screenshots of a canvas come out
// black, so the picture is read off the display itself (ImageMagick's
// import), where the window stands at the top left, its toolbar above the
// page. The display shows one pixel for each of the page's.
export async function startWebKit() {
  const driverProgram = programOf('WebKitWebDriver');
  const browserProgram = process.env.LEAFSHOW_MINIBROWSER ||
    programOf(...['x86_64-linux-gnu', 'aarch64-linux-gnu'].flatMap((arch) => [4.1, '4.0', 6.0].map((v) => `/usr/lib/${arch}/webkit2gtk-${v}/MiniBrowser`)));
  const display = programOf('Xvfb'), capture = programOf('import');
  const missing = Object.entries({WebKitWebDriver: driverProgram, MiniBrowser: browserProgram, Xvfb: display, "ImageMagick's import": capture})
                        .filter(([, found]) => !found).map(([name]) => name);
  if (missing.length) return {missing: `no ${missing.join(', ')}`};

  const children = [];
  const stopChildren = () => {
    for (const child of children.reverse()) if (child.exitCode === null) child.kill();
  };
  try {
    // Xvfb names the display it takes on a descriptor of its own.
    const xvfb = spawn(display, ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
                       {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    children.push(xvfb);
    const number = await new Promise((resolve, reject) => {
      let said = '';
      xvfb.stdio[3].on('data', (data) => {
        said += data;
        if (said.includes('\n')) resolve(said.trim());
      });
      xvfb.once('exit', () => reject(new Error('Xvfb ended')));
    });
    const env = {...process.env, DISPLAY: `:${number}`};
    const port = await freePort();
    const driver = spawn(driverProgram, [`--port=${port}`], {env, stdio: 'ignore'});
    children.push(driver);
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, where, body) => {
      const response = await fetch(base + where, {method, headers: {'content-type': 'application/json'},
                                                  body: body === undefined ? undefined : JSON.stringify(body)});
      const answer = await response.json();
      if (!response.ok) throw new Error(`${method} ${where}: ${answer.value?.message || response.status}`);
      return answer.value;
    };
    await untilTrue(() => call('GET', '/status').then(() => true, () => false), 'WebKitWebDriver', 10000);
    const session = await call('POST', '/session', {capabilities: {alwaysMatch: {
      'webkitgtk:browserOptions': {binary: browserProgram, args: ['--automation']}}}});
    const at = `/session/${session.sessionId}`;
    // Runs fn(...args) in the page; a promise it returns is waited for.
    const evaluate = async (fn, ...args) => {
      const answer = await call('POST', `${at}/execute/async`, {args, script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
          .then((value) => done({value}), (error) => done({error: String(error)}));`});
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    };
    let toolbar = 0;
    return {
      name: `WebKitGTK ${session.capabilities.browserVersion}`,
      ratios: [1],
      async open(address, {width, height}) {
        // The window's outer size, so that its page is the size asked for.
        let outer = {width, height: height + toolbar};
        for (let tries = 0; tries < 3; ++tries) {
          await call('POST', `${at}/window/rect`, {x: 0, y: 0, ...outer});
          const inner = await evaluate(() => ({width: window.innerWidth, height: window.innerHeight}));
          if (inner.width === width && inner.height === height) break;
          toolbar = outer.height - inner.height;
          outer = {width: outer.width + width - inner.width, height: height + toolbar};
        }
        const inner = await evaluate(() => ({width: window.innerWidth, height: window.innerHeight}));
        if (inner.width !== width || inner.height !== height) return false;
        await call('POST', `${at}/url`, {url: address});
        return true;
      },
      evaluate,
      until: (fn, arg, timeout = 30000) => untilTrue(() => evaluate(fn, arg), `${fn}`, timeout),
      press: (key) => call('POST', `${at}/actions`, {actions: [{type: 'key', id: 'keys', actions: [
        {type: 'keyDown', value: {Escape: '\uE00C'}[key] || key}, {type: 'keyUp', value: {Escape: '\uE00C'}[key] || key}]}]}),
      async picture() {
        await sleep(300);  // on the display at its next frame
        const box = await evaluate(canvasBox);
        const screen = readPng(execFileSync(capture, ['-display', `:${number}`, '-window', 'root', 'png:-'], {env, maxBuffer: 64 << 20}));
        return cropped(screen, Math.round(box.left), Math.round(box.top) + toolbar, Math.round(box.width), Math.round(box.height));
      },
      async close() {
        await call('DELETE', at).catch(() => {});
        stopChildren();
      },
    };
  } catch (error) {
    stopChildren();
    return {missing: `its driver did not start here (${error.message})`};
  }
}
