// A minute of play in one page: the pace of frames, keys that change
// nothing and Esc that ends the show, the canvas through changes of size,
// a hidden tab, and not one console complaint or foreign request all the
// while. node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { computedFrames, frameOf, lastComputed, shownPicture, sleep, stateOf, untilFrame, untilState, useSession } from './support.mjs';

let session;
useSession((started) => {
  session = started;
});

// The canvas and the stage it sits on, in device pixels.
function layoutOf(page) {
  return page.evaluate(() => {
    const ratio = window.devicePixelRatio;
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left * ratio, top: r.top * ratio, width: r.width * ratio, height: r.height * ratio};
    };
    const canvas = document.getElementById('screen');
    return {stage: box(document.getElementById('stage')), canvas: box(canvas), picture: canvas.dataset.picture,
            scale: Number(canvas.dataset.scale)};
  });
}

// Keys typed into the page in one task, so no frame comes between them.
function typeAtOnce(page, count, thenEsc) {
  return page.evaluate((n, esc) => {
    for (let i = 0; i < n; ++i) window.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', code: 'KeyA'}));
    if (esc) window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', code: 'Escape'}));
  }, count, thenEsc);
}

test('a minute of play', {timeout: 240000}, async (t) => {
  const page = await session.newPage();
  await page.setViewport({width: 800, height: 600});
  await page.goto(session.server.url);
  await untilFrame(page, 1);
  const began = Date.now();
  let hiddenFor = 0;

  await t.test('frames come at the tick rate: 182 in 10 seconds, every one', async () => {
    await sleep(10500);
    const frames = await computedFrames(page);
    const last = frames[frames.length - 1];
    const inTenSeconds = frames.filter(([when]) => when > last[0] - 10000);
    const computed = inTenSeconds.length;
    assert.ok(Math.abs(computed - 182) <= 1, `${computed} frames in 10 s`);
    for (let i = 1; i < inTenSeconds.length; ++i) assert.equal(inTenSeconds[i][1], inTenSeconds[i - 1][1] + 1, 'no frame skipped');
  });

  await t.test('keys other than Esc change nothing, and scroll nothing', async () => {
    assert.ok(await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight), 'the page can scroll');
    const keys = ['ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'PageDown', 'PageUp', 'End', 'Home', 'Space',
                  'Enter', 'Backspace', 'Delete', 'Insert', 'F1', 'F2', 'F3', 'F10', 'KeyA', 'Digit7', 'Slash'];
    assert.equal(keys.length, 20);
    for (const key of keys) {
      await page.keyboard.press(key);
      await sleep(20);
    }
    const frame = await frameOf(page);
    await untilFrame(page, frame + 25);
    assert.equal(await stateOf(page), 'playing');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
  });

  await t.test('the picture keeps its shape, the largest that fits, on black bars', async () => {
    for (const viewport of [{width: 1000, height: 500}, {width: 500, height: 1000}, {width: 801, height: 617},
                            {width: 640, height: 480, deviceScaleFactor: 2}, {width: 800, height: 600}]) {
      await page.setViewport(viewport);
      await untilFrame(page, (await frameOf(page)) + 2);
      const {stage, canvas, picture, scale} = await layoutOf(page);
      const what = JSON.stringify(viewport);
      assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) < 0.01, `${what}: 4:3, not ${canvas.width}x${canvas.height}`);
      assert.ok(stage.width - canvas.width < 4 || stage.height - canvas.height < 3, `${what}: as large as fits`);
      // give or take what layout rounds sizes to
      assert.ok(canvas.width <= stage.width + 0.02 && canvas.height <= stage.height + 0.02, `${what}: inside the stage`);
      const bars = [canvas.left - stage.left, stage.left + stage.width - canvas.left - canvas.width,
                    canvas.top - stage.top, stage.top + stage.height - canvas.top - canvas.height];
      assert.ok(Math.abs(bars[0] - bars[1]) <= 1 && Math.abs(bars[2] - bars[3]) <= 1, `${what}: centred, bars ${bars}`);
      assert.equal(scale, Math.min(8, Math.max(1, Math.floor(canvas.width / 320))), `${what}: the scale that fits`);
      assert.equal(picture, `${320 * scale}x${240 * scale}`, `${what}: drawn at that scale`);
    }
  });

  await t.test('Alt+Enter switches the picture to the full screen and back', async () => {
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => !document.fullscreenElement);
    assert.equal(await stateOf(page), 'playing');
  });

  await t.test('a hidden page computes no frames, then goes on with the next one', async () => {
    const other = await session.browser.newPage();
    const hiddenAt = Date.now();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden);
    await sleep(100);
    const before = await lastComputed(page);
    await sleep(2000);
    assert.equal(await lastComputed(page), before, 'no frame while hidden');
    await page.bringToFront();
    await other.close();
    await page.waitForFunction(() => !document.hidden);
    hiddenFor = Date.now() - hiddenAt;
    const shownAgain = await lastComputed(page);
    await sleep(1100);
    const after = await lastComputed(page);
    // 1.1 s is 20 ticks; the 36 the tab missed do not come in a burst.
    assert.ok(after - shownAgain >= 18 && after - shownAgain <= 22, `${after - shownAgain} frames in 1.1 s after the tab was shown`);
  });

  await t.test('no console error or warning in a minute of play', async () => {
    const played = Date.now() - began - hiddenFor;
    if (played < 60000) await sleep(60000 - played);
    assert.equal(await stateOf(page), 'playing');
    assert.deepEqual(page.record.complaints, []);
  });

  // However a full buffer treats the keys after the 15th, the keys are
  // taken one a frame, and an Esc behind 14 of them ends the show once
  // they are taken.
  await t.test('keys wait and are taken one a frame; Esc behind 14 of them ends the show within 16 frames', async () => {
    await typeAtOnce(page, 100, false);
    const typed = await lastComputed(page);
    await untilFrame(page, typed + 20);
    assert.equal(await stateOf(page), 'playing', 'keys other than Esc end nothing');

    await typeAtOnce(page, 14, true);
    const escAt = await lastComputed(page);
    await untilState(page, 'ended', 5000);
    const last = await frameOf(page);
    assert.ok(last - escAt <= 16, `ended ${last - escAt} frames after Esc`);
  });

  await t.test('after Esc the screen is black and the page offers to play again', async () => {
    await sleep(100);
    const {rgba} = await shownPicture(page);
    assert.ok(rgba.every((byte, i) => byte === (i % 4 === 3 ? 255 : 0)), 'a black screen');
    const button = await page.$eval('#play', (b) => ({text: b.textContent, hidden: b.hidden}));
    assert.deepEqual(button, {text: 'Play again', hidden: false});
    await page.click('#play');
    await untilState(page, 'playing');
    await sleep(200);
    const again = await lastComputed(page);
    assert.ok(again >= 2 && again < 10, `from the first frame, not ${again}`);
    await page.keyboard.press('Escape');
    await untilState(page, 'ended', 2000);
  });

  assert.deepEqual(page.record.complaints, []);
  await page.close();
});
