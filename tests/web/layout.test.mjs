// The page on the screens visitors have, phones to desktops, portrait and
// landscape: nothing to read or press cut, squeezed, overlapping or outside
// the screen, targets a finger can hit, the picture spanning an upright
// phone, words for the device in hand, a visible title, no layout shift
// while it loads and starts, and nothing that the show comes to later
// taking room from the picture; without scripts, the picture's box says
// why nothing plays and no control shows; no axe-core violation.
// Screenshots of a phone and a desktop go to LEAFSHOW_SCREENSHOTS when it
// names a folder (docs/page.md's come from here: LEAFSHOW_SCREENSHOTS=docs).
// node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { assertLayout, kScreens, layoutFacts } from './layout_checks.mjs';
import { frameOf, sleep, untilState, useSession } from './support.mjs';

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let session;
useSession((started) => {
  session = started;
});

async function openAt(screen, query = '', {bypassPolicy = false, clipboard = true} = {}) {
  const page = await session.newPage();
  await page.setViewport({width: screen.width, height: screen.height, deviceScaleFactor: screen.deviceScaleFactor,
                          isMobile: screen.touch, hasTouch: screen.touch});
  // axe-core is put into the page as a script of its own, which the page's
  // policy would refuse.
  if (bypassPolicy) await page.setBypassCSP(true);
  await page.evaluateOnNewDocument((withClipboard) => {
    window.layoutShift = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.layoutShift += entry.value;
    }).observe({type: 'layout-shift', buffered: true});
    // As on a page served by plain http, where browsers offer no clipboard.
    if (!withClipboard) Object.defineProperty(Navigator.prototype, 'clipboard', {get: () => undefined});
  }, clipboard);
  await page.goto(`${session.server.url}${query}`);
  return page;
}

const canvasBox = (page) => page.$eval('#screen', (canvas) => JSON.stringify(canvas.getBoundingClientRect()));

// Each screen from just before the end of the message: laid out right once
// playing, and the picture where it was, as large as it was, through what
// comes later: the timeline's longer words once the message is at rest,
// Esc and the offer to play again, and a link to copy by hand.
test('nothing is cut, squeezed or outside the screen, at every size, and the picture keeps its size', {timeout: 240000}, async (t) => {
  for (const screen of kScreens) {
    await t.test(screen.name, async () => {
      const page = await openAt(screen, '?from=8700', {clipboard: false});
      await untilState(page, 'playing');
      await sleep(300);
      assertLayout(screen, await page.evaluate(layoutFacts));
      const shift = await page.evaluate(() => window.layoutShift);
      assert.ok(shift < 0.02, `${screen.name}: layout shift ${shift}`);
      const started = await canvasBox(page);

      await page.waitForFunction(() => /at rest/.test(document.getElementById('position-text').textContent), {timeout: 5000});
      assert.equal(await canvasBox(page), started, `${screen.name}: with the message at rest`);
      await page.keyboard.press('Escape');
      await untilState(page, 'ended');
      await page.click('#link');
      await page.waitForSelector('.link-offered');
      assert.equal(await canvasBox(page), started, `${screen.name}: after Esc, a link offered`);
      const later = await page.evaluate(layoutFacts);
      assert.equal(later.controls.play.text, 'Play again');
      assert.match(later.controls.offered.text, new RegExp(`from=${await frameOf(page)}$`));
      assertLayout(screen, later);
      assert.deepEqual(page.record.complaints, []);
      await page.close();
    });
  }
});

test('without scripts, the picture\'s box says why nothing plays, and no control shows', {timeout: 60000}, async () => {
  for (const screen of [kScreens[0], kScreens[3]]) {
    const page = await session.newPage();
    await page.setJavaScriptEnabled(false);
    await page.setViewport({width: screen.width, height: screen.height, deviceScaleFactor: screen.deviceScaleFactor,
                            isMobile: screen.touch, hasTouch: screen.touch});
    await page.goto(session.server.url);
    const found = await page.evaluate(() => {
      const inside = (inner, outer) => inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
                                       inner.bottom <= outer.bottom && inner.width > 0;
      const said = document.querySelector('#stage .noscript');
      const shown = [...document.querySelectorAll('button, input, a, summary, output, #status')].filter((element) => element.getClientRects().length);
      return {said: said && inside(said.getBoundingClientRect(), document.getElementById('stage').getBoundingClientRect()) &&
                    inside(said.getBoundingClientRect(), {left: 0, top: 0, right: innerWidth, bottom: innerHeight}) ? said.textContent : '',
              shown: shown.map((element) => element.id || element.tagName)};
    });
    assert.match(found.said, /needs JavaScript/, screen.name);
    assert.deepEqual(found.shown, [], `${screen.name}: no control`);
    await page.close();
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
    // Two minutes in (four half minutes and six seconds): frame 2,293.
    await page.focus('#position');
    for (const [key, frame] of [['Home', 1], ['PageUp', 547], ['PageUp', 1093], ['PageUp', 1639], ['PageUp', 2185],
                                ['ArrowRight', 2203], ['ArrowRight', 2221], ['ArrowRight', 2239], ['ArrowRight', 2257],
                                ['ArrowRight', 2275], ['ArrowRight', 2293]]) {
      await page.keyboard.press(key);
      await page.waitForFunction((n) => document.body.dataset.frame === String(n), {polling: 'mutation'}, frame);
    }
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
