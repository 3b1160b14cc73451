// The page on the screens visitors have, phones to desktops, portrait and
// landscape: nothing to read or press cut, squeezed, overlapping or outside
// the screen, targets a finger can hit, no black bars above and below the
// picture in portrait, words for the device in hand, a visible title, no
// layout shift while it loads and starts, and no axe-core violation.
// Screenshots of a phone and a desktop go to LEAFSHOW_SCREENSHOTS when it
// names a folder (the README's come from here: LEAFSHOW_SCREENSHOTS=docs).
// node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { sleep, untilState, useSession } from './support.mjs';

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let session;
useSession((started) => {
  session = started;
});

// The sizes the page is tried at; touch ones are phones and tablets.
const kScreens = [
  {name: 'phone 320x568', width: 320, height: 568, deviceScaleFactor: 2, touch: true},
  {name: 'phone 390x844', width: 390, height: 844, deviceScaleFactor: 3, touch: true},
  {name: 'phone landscape 844x390', width: 844, height: 390, deviceScaleFactor: 3, touch: true},
  {name: 'desktop 1280x800', width: 1280, height: 800, deviceScaleFactor: 1, touch: false},
  {name: 'small phone 320x480', width: 320, height: 480, deviceScaleFactor: 2, touch: true},
  {name: 'small phone landscape 480x320', width: 480, height: 320, deviceScaleFactor: 2, touch: true},
  {name: 'tablet 768x1024', width: 768, height: 1024, deviceScaleFactor: 2, touch: true},
  {name: 'desktop 1920x1080', width: 1920, height: 1080, deviceScaleFactor: 1, touch: false},
];

async function openAt(screen, query = '', {bypassPolicy = false} = {}) {
  const page = await session.newPage();
  await page.setViewport({width: screen.width, height: screen.height, deviceScaleFactor: screen.deviceScaleFactor,
                          isMobile: screen.touch, hasTouch: screen.touch});
  // axe-core is put into the page as a script of its own, which the page's
  // policy would refuse.
  if (bypassPolicy) await page.setBypassCSP(true);
  await page.evaluateOnNewDocument(() => {
    window.layoutShift = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.layoutShift += entry.value;
    }).observe({type: 'layout-shift', buffered: true});
  });
  await page.goto(`${session.server.url}${query}`);
  return page;
}

// Everything a visitor reads or presses on the first screen, with its box,
// whether its content overflows it, and its text.
function controlsOf(page) {
  return page.evaluate(() => {
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    const hint = [...document.querySelectorAll('#hint > span')].find(visible);
    const elements = {title: document.querySelector('h1'), about: document.querySelector('#title p'),
                      timeline: document.getElementById('position'), readout: document.getElementById('position-text'),
                      play: document.getElementById('play'), fullscreen: document.getElementById('fullscreen'),
                      link: document.getElementById('link'), status: document.getElementById('status'), hint,
                      toMessage: document.getElementById('to-message')};
    // The lines of an element's text, told apart by where they stand.
    const linesOf = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.bottom))).size;
    };
    const boxOf = (r) => ({left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height});
    const found = {};
    for (const [name, element] of Object.entries(elements)) {
      const inline = getComputedStyle(element).display === 'inline';
      found[name] = {...boxOf(element.getBoundingClientRect()),
                     // an inline element's lines, else its box
                     pieces: [...(inline ? element.getClientRects() : [element.getBoundingClientRect()])].map(boxOf),
                     overflows: !inline && (element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1),
                     lines: linesOf(element), text: element.textContent.trim(), shown: visible(element)};
    }
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
    };
    return {controls: found, canvas: box(document.getElementById('screen')), stage: box(document.getElementById('stage')),
            viewport: {width: window.innerWidth, height: window.innerHeight}, scrollWidth: document.documentElement.scrollWidth};
  });
}

const boxesOverlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                               Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const overlap = (a, b) => (a.pieces || [a]).some((p) => (b.pieces || [b]).some((q) => boxesOverlap(p, q)));

test('nothing is cut, squeezed or outside the screen, at every size', {timeout: 240000}, async (t) => {
  for (const screen of kScreens) {
    await t.test(screen.name, async () => {
      const page = await openAt(screen);
      await untilState(page, 'playing');
      await sleep(1500);
      const {controls, canvas, stage, viewport, scrollWidth} = await controlsOf(page);
      const what = (name) => `${screen.name}: ${name} "${controls[name]?.text ?? ''}"`;
      assert.ok(scrollWidth <= viewport.width, `${screen.name}: nothing wider than the screen (${scrollWidth})`);

      for (const [name, box] of Object.entries(controls)) {
        assert.ok(box.shown && box.width > 0 && box.height > 0, `${what(name)} is shown`);
        assert.ok(box.left >= 0 && box.right <= viewport.width + 0.5 && box.top >= 0 && box.bottom <= viewport.height + 0.5,
                  `${what(name)} lies on the first screen: ${JSON.stringify(box)}`);
        assert.ok(!box.overflows, `${what(name)} is not cut`);
        assert.ok(!overlap(box, canvas), `${what(name)} is not over the picture`);
      }
      const names = Object.keys(controls);
      for (let i = 0; i < names.length; ++i) {
        for (let j = i + 1; j < names.length; ++j) {
          assert.ok(!overlap(controls[names[i]], controls[names[j]]), `${screen.name}: ${names[i]} and ${names[j]} do not overlap`);
        }
      }
      for (const name of ['play', 'fullscreen', 'link', 'readout']) assert.equal(controls[name].lines, 1, `${what(name)} on one line`);
      // A finger needs 44 px; a pointer 24.
      const least = screen.touch ? 44 : 24;
      for (const name of ['play', 'fullscreen', 'link', 'timeline']) {
        assert.ok(controls[name].height >= least - 0.5, `${what(name)} is ${controls[name].height} px tall, at least ${least}`);
      }
      assert.ok(controls.toMessage.height >= 23.5, `${what('toMessage')} is ${controls.toMessage.height} px tall`);
      assert.ok(controls.timeline.width >= 96, `${what('timeline')} is ${controls.timeline.width} px wide`);

      // The picture: 4:3, inside the screen, and in portrait as wide as the
      // stage with no black above and below it.
      assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) < 4, `${screen.name}: 4:3, not ${canvas.width}x${canvas.height}`);
      assert.ok(canvas.left >= 0 && canvas.right <= viewport.width + 0.5 && canvas.top >= 0 && canvas.bottom <= viewport.height + 0.5,
                `${screen.name}: the picture is on the screen`);
      if (screen.height > screen.width) {
        assert.ok(stage.height - canvas.height < 2, `${screen.name}: ${stage.height - canvas.height} px of black above and below`);
      }

      // Words for the device in hand.
      if (screen.touch) {
        assert.match(controls.hint.text, /Tap Full screen/);
        assert.doesNotMatch(controls.hint.text, /Esc|double-click|Alt\+Enter/);
      } else {
        assert.match(controls.hint.text, /Esc ends the show/);
      }
      assert.equal(controls.title.text, 'leafshow');
      assert.match(controls.about.text, /text-mode show/);

      // No shift from the first paint through the first frames.
      const shift = await page.evaluate(() => window.layoutShift);
      assert.ok(shift < 0.02, `${screen.name}: layout shift ${shift}`);
      assert.deepEqual(page.record.complaints, []);
      await page.close();
    });
  }
});

test('axe-core finds no violation, on a phone and a desktop', {timeout: 120000}, async () => {
  for (const screen of [kScreens[1], kScreens[3]]) {
    for (const query of ['', '?from=0']) {
      const page = await openAt(screen, query, {bypassPolicy: true});
      await untilState(page, query ? 'problem' : 'playing');
      await page.evaluate(axeSource);
      const results = await page.evaluate(() => window.axe.run(document, {resultTypes: ['violations']}));
      const found = results.violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
      assert.deepEqual(found, [], `${screen.name}${query}`);
      await page.close();
    }
  }
});

test('screenshots of a phone and a desktop', {timeout: 60000}, async () => {
  const folder = process.env.LEAFSHOW_SCREENSHOTS;
  for (const [screen, name] of [[kScreens[1], 'page-phone.png'], [kScreens[3], 'page-desktop.png']]) {
    const page = await openAt(screen);
    await untilState(page, 'playing');
    await page.click('#play');
    await untilState(page, 'paused');
    await page.$eval('#position', (slider) => {
      slider.value = '2300';
      slider.dispatchEvent(new Event('input'));
    });
    await page.waitForFunction(() => document.body.dataset.frame === '2300', {polling: 'mutation'});
    await page.evaluate(() => document.activeElement.blur());
    await sleep(300);
    const shot = await page.screenshot({type: 'png'});
    assert.ok(shot.length > 1000);
    if (folder) {
      fs.mkdirSync(folder, {recursive: true});
      fs.writeFileSync(path.join(folder, `${name}.new`), shot);
      fs.renameSync(path.join(folder, `${name}.new`), path.join(folder, name));
    }
    await page.close();
  }
});
