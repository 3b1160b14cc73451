// The timeline under the picture: moved by its keys, a drag or a tap, the
// show goes to that frame, which is the program's PNG export of it; the
// timeline takes its keys only while it has the focus; the link to the
// moment names the frame shown; Pause, Play and the still frame of less
// motion work with it. node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSamePicture, exactViewport, exportedFrame, frameOf, lastComputed, shownPicture, sleep, stateOf,
         untilState, useSession } from './support.mjs';

let session;
useSession((started) => {
  session = started;
});

const kMessageFrames = 8707;
// The frames the timeline's keys move: a second, half a minute.
const kTicksPerSecond = 1193182 / 65536;
const kSecond = Math.round(kTicksPerSecond), kHalfMinute = Math.round(30 * kTicksPerSecond);


// The timeline's value, as the slider has it and as it is read out.
const timelineOf = (page) => page.$eval('#position', (slider) => ({
  value: Number(slider.value), max: Number(slider.max), text: slider.getAttribute('aria-valuetext'),
  shown: document.getElementById('position-text').textContent,
}));

// Waits until the page shows frame n, still.
async function untilShown(page, n) {
  await page.waitForFunction((wanted) => Number(document.body.dataset.frame) === wanted, {polling: 'mutation', timeout: 10000}, n);
  await sleep(150);  // drawn, and on the screen at the next animation frame
}

async function assertShowsExport(page, frame, what) {
  await untilShown(page, frame);
  assert.equal(await lastComputed(page), frame, `${what}: the show stays at frame ${frame}`);
  assertSamePicture(await shownPicture(page), exportedFrame({from: frame, to: frame, scale: 2}), `${what}: frame ${frame}`);
}

test('seeking by the timeline shows the export of that frame, paused, playing or still', {timeout: 120000}, async () => {
  const page = await session.newPage();
  await page.setViewport(exactViewport(2));
  await page.goto(session.server.url);
  await untilState(page, 'playing');
  const start = await timelineOf(page);
  assert.equal(start.max, kMessageFrames, 'the timeline spans the message');
  await page.click('#play');
  await untilState(page, 'paused');

  // Its keys while it has the focus.
  await page.focus('#position');
  await page.keyboard.press('End');
  await assertShowsExport(page, kMessageFrames, 'End');
  const atEnd = await timelineOf(page);
  assert.equal(atEnd.value, kMessageFrames);
  assert.equal(atEnd.text, '7:58 of 7:58, frame 8,707');
  assert.equal(atEnd.shown, atEnd.text, 'read out as it is shown');
  await page.keyboard.press('PageDown');
  await assertShowsExport(page, kMessageFrames - kHalfMinute, 'Page Down');
  await page.keyboard.press('ArrowLeft');
  await assertShowsExport(page, kMessageFrames - kHalfMinute - kSecond, 'Left');
  await page.keyboard.press('Home');
  await assertShowsExport(page, 1, 'Home');
  await page.keyboard.press('ArrowRight');
  await assertShowsExport(page, 1 + kSecond, 'Right');

  // A tap on the track at a fifth of the way.
  const track = await page.$eval('#position', (slider) => {
    const r = slider.getBoundingClientRect();
    return {left: r.left, width: r.width, middle: r.top + r.height / 2};
  });
  await page.mouse.click(track.left + track.width / 5, track.middle);
  await sleep(300);
  const tapped = await frameOf(page);
  assert.ok(Math.abs(tapped - kMessageFrames / 5) < kMessageFrames / 20, `a tap at a fifth goes to frame ${tapped}`);
  await assertShowsExport(page, tapped, 'a tap');
  assert.equal(await stateOf(page), 'paused', 'a seek while paused stays paused');

  // A drag, then Play: the show plays on from where the drag left it.
  await page.mouse.move(track.left + track.width / 5, track.middle);
  await page.mouse.down();
  for (let step = 1; step <= 10; ++step) await page.mouse.move(track.left + (track.width * (20 + 3 * step)) / 100, track.middle);
  await page.mouse.up();
  await sleep(300);
  const dragged = await frameOf(page);
  assert.ok(Math.abs(dragged - kMessageFrames / 2) < kMessageFrames / 20, `a drag to the middle goes to frame ${dragged}`);
  await assertShowsExport(page, dragged, 'a drag');
  await page.click('#play');
  await untilState(page, 'playing');
  await sleep(1200);
  const playedTo = await lastComputed(page);
  assert.ok(playedTo > dragged + 15 && playedTo < dragged + 30, `played on from ${dragged} to ${playedTo}`);

  // While it plays, a seek plays on from there.
  await page.focus('#position');
  await page.keyboard.press('Home');
  await sleep(1200);
  const fromStart = await lastComputed(page);
  assert.ok(fromStart > 15 && fromStart < 30, `plays on from the start: ${fromStart}`);
  assert.equal(await stateOf(page), 'playing');
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});

test('the timeline takes its keys only while it has the focus', {timeout: 60000}, async () => {
  const page = await session.newPage();
  await page.setViewport({width: 800, height: 600});
  await page.goto(`${session.server.url}?from=4000`);
  await untilState(page, 'playing');
  await page.click('#play');
  await untilState(page, 'paused');
  const paused = await lastComputed(page);
  await page.evaluate(() => document.activeElement.blur());
  for (const key of ['ArrowRight', 'PageUp', 'End']) await page.keyboard.press(key);
  await sleep(300);
  assert.equal(await lastComputed(page), paused, 'keys elsewhere do not move the show');
  assert.equal((await timelineOf(page)).value, paused, 'nor the timeline');

  await page.focus('#position');
  await page.keyboard.press('ArrowUp');
  await untilShown(page, paused + kSecond);
  await page.click('#play');
  await untilState(page, 'playing');
  // Every key but the timeline's goes to the show, Esc too.
  await page.focus('#position');
  await page.keyboard.press('Escape');
  await untilState(page, 'ended', 5000);
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});

// The link names the frame on the screen (while the show plays, too), keeps
// the address's other parameters, and opens on that frame.
test('"Link to this moment" copies the address of the frame shown', {timeout: 60000}, async () => {
  const page = await session.newPage();
  const context = session.browser.defaultBrowserContext();
  await context.overridePermissions(session.server.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.setViewport(exactViewport(2));
  await page.goto(`${session.server.url}?from=300&square=0&utm=x`);
  await untilState(page, 'playing');
  await sleep(500);
  await page.click('#link');
  await page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent), {timeout: 5000});
  const copied = new URL(await page.evaluate(() => navigator.clipboard.readText()));
  const frame = Number(copied.searchParams.get('from'));
  const computed = await lastComputed(page);
  assert.ok(frame > 300 && frame <= computed && frame >= computed - 3, `from=${frame} while frame ${computed} is computed`);
  assert.deepEqual([copied.searchParams.get('square'), copied.searchParams.get('utm')], ['0', 'x']);

  // Paused, the link is exactly the frame shown, which it then opens on.
  await page.click('#play');
  await untilState(page, 'paused');
  const pausedAt = await lastComputed(page);
  await page.click('#link');
  await page.waitForFunction((n) => document.getElementById('status').textContent.includes(`frame ${n.toLocaleString('en')} is copied`),
                             {timeout: 5000}, pausedAt);
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(new URL(link).searchParams.get('from'), String(pausedAt));
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.goto(link);
  await untilState(page, 'still');
  await assertShowsExport(page, pausedAt, 'the link, opened');
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});

// Less motion: the still frame moves with the timeline and stays still.
test('with less motion, the timeline moves the still frame', {timeout: 60000}, async () => {
  const page = await session.newPage();
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.setViewport(exactViewport(2));
  await page.goto(`${session.server.url}?to=5000`);
  await untilState(page, 'still');
  await page.focus('#position');
  await page.keyboard.press('PageUp');
  await assertShowsExport(page, 1 + kHalfMinute, 'Page Up, still');
  await sleep(500);
  assert.equal(await stateOf(page), 'still');
  assert.equal(await lastComputed(page), 1 + kHalfMinute, 'nothing moves');
  // Past the address's last frame, the show plays on without it.
  await page.keyboard.press('End');
  await assertShowsExport(page, kMessageFrames, 'End, still');
  await page.click('#play');
  await sleep(1200);
  assert.equal(await stateOf(page), 'playing');
  assert.ok((await lastComputed(page)) > kMessageFrames + 15);
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});
