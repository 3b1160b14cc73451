// The timeline under the picture: moved by its keys, a drag or a tap, the
// show goes to that frame, which is the program's PNG export of it; the
// timeline takes its keys only while it has the focus; the link to the
// moment names the frame shown; Pause, Play and the still frame of less
// motion work with it. node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSamePicture, exactViewport, exportedFrame, frameOf, lastComputed, readPng, showWorker, shownPicture, sleep,
         stateOf, untilState, useSession } from './support.mjs';

let session;
useSession((started) => {
  session = started;
});

const kMessageFrames = 8707;
// The frames the timeline's keys move: a second, half a minute.
const kTicksPerSecond = 1193182 / 65536;
const kSecond = Math.round(kTicksPerSecond), kHalfMinute = Math.round(30 * kTicksPerSecond);


// The timeline's value, as the slider has it for keys and screen readers,
// and the words its picture shows (which the worker that plays the show
// draws).
async function timelineOf(page) {
  const slider = await page.$eval('#position', (element) => ({
    value: Number(element.getAttribute('aria-valuenow')), max: Number(element.getAttribute('aria-valuemax')),
    text: element.getAttribute('aria-valuetext'),
  }));
  const drawn = await (await showWorker(page)).evaluate(() => ({...timeline.drawn}));
  return {...slider, shown: drawn.text};
}

// How much of the track the timeline's picture shows as played: the share
// of the track's middle row in the played colour (the thumb's too).
async function playedShare(page) {
  const {left, top, width, height} = await page.$eval('#position', (element) => {
    const r = element.getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
  });
  const shot = readPng(Buffer.from(await page.screenshot({type: 'png', clip: {x: left, y: top, width, height}})));
  const row = Math.floor(shot.height / 2) * shot.width * 4;
  let played = 0;
  for (let x = 0; x < shot.width; ++x) {
    const [r, g, b] = shot.rgba.subarray(row + 4 * x, row + 4 * x + 3);
    if (r === 0x55 && g === 0xff && b === 0xff) ++played;
  }
  return played / shot.width;
}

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
  assert.ok((await playedShare(page)) > 0.95, 'at the end, the track is played all along');
  await page.keyboard.press('PageDown');
  await assertShowsExport(page, kMessageFrames - kHalfMinute, 'Page Down');
  await page.keyboard.press('ArrowLeft');
  await assertShowsExport(page, kMessageFrames - kHalfMinute - kSecond, 'Left');
  await page.keyboard.press('Home');
  await assertShowsExport(page, 1, 'Home');
  assert.ok((await playedShare(page)) < 0.1, 'at the start, only the thumb');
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
  const share = await playedShare(page);
  assert.ok(share > 0.17 && share < 0.27, `a fifth of the way, the track is played ${share} of the way`);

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
  // ... with the timeline following it every second of the show.
  for (let second = 0; second < 3; ++second) {
    const before = await timelineOf(page);
    await sleep(1100);
    const after = await timelineOf(page);
    assert.ok(after.value >= before.value + 17 && after.value <= before.value + 24, `the timeline from ${before.value} to ${after.value}`);
    assert.equal(after.shown, after.text, 'its picture shows what it reads out');
  }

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

// On a phone, whose screen has three device pixels to a CSS pixel.
test('the timeline takes its keys only while it has the focus', {timeout: 60000}, async () => {
  const page = await session.newPage();
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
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
  const along = (paused + kSecond - 1) / (kMessageFrames - 1), share = await playedShare(page);
  assert.ok(share > along - 0.02 && share < along + 0.08, `at ${along} of the way, the track is played ${share} of the way`);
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
