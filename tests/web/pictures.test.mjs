// The page's pictures and what it says: frames equal the program's PNG
// export pixel for pixel, a visitor who asks for less motion sees a still
// frame until Play, a bad address is reported, and the message section is
// the scroller's text. node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

import { assertSamePicture, displayAfter, exactViewport, exportedFrame, frameOf, pageFolder, shownPicture, sleep,
         stateOf, untilFrame, untilState, useSession } from './support.mjs';

let session;
useSession((started) => {
  session = started;
});


// Each address plays to its last frame, which stays on the screen. In a
// window the picture fits exactly at a scale, the page shows it pixel for
// pixel, drawn at that scale, which the program's export at that scale must
// equal: scale 2 (the export's default), 3, and 4 on a screen of twice the
// pixel density.
test('the picture after frame N is the PNG export of frame N', {timeout: 120000}, async () => {
  const page = await session.newPage();
  const cases = [
    {query: 'to=3', scale: 2, to: 3},
    {query: 'from=100&to=140', scale: 2, from: 100, to: 140},  // the title scrolls in
    {query: 'from=8707&to=8707', scale: 3, from: 8707, to: 8707},
    {query: 'from=20000001&to=20000001', scale: 4, deviceScaleFactor: 2, from: 20000001, to: 20000001},
    {query: 'from=4000&to=4002&square=1', scale: 2, from: 4000, to: 4002, square: true},
  ];
  const check = async (c, what) => {
    await untilState(page, 'ended', 60000);
    assert.equal(await frameOf(page), c.to, what);
    const size = `${320 * c.scale}x${(c.square ? 200 : 240) * c.scale}`;
    await page.waitForFunction((wanted) => document.getElementById('screen').dataset.picture === wanted, {}, size);
    await sleep(100);  // on the screen at the next animation frame
    assert.deepEqual(await page.$eval('#screen', (canvas) => [canvas.dataset.scale, canvas.dataset.picture]),
                     [String(c.scale), size], `${what}: drawn at the scale that fits`);
    assertSamePicture(await shownPicture(page), exportedFrame(c), `${what} at scale ${c.scale}`);
  };
  for (const c of cases) {
    await page.setViewport(exactViewport(c.scale, c));
    await page.goto(`${session.server.url}?${c.query}`);
    await check(c, c.query);
  }
  assert.deepEqual(page.record.complaints, []);

  // From disk, with no server (and the show's loop in the page, as workers
  // cannot start there), the page plays the same.
  const fromDisk = {from: 8707, to: 8707, scale: 2};
  await page.setViewport(exactViewport(2));
  await page.goto(`${pathToFileURL(path.join(pageFolder, 'index.html'))}?from=8707&to=8707`);
  await check(fromDisk, 'from file://');
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});

test('a visitor who asks for less motion sees a still frame until Play', {timeout: 30000}, async () => {
  const page = await session.newPage();
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.setViewport(exactViewport(2));
  await page.goto(session.server.url);
  await untilState(page, 'still');
  await sleep(1500);
  assert.equal(await stateOf(page), 'still');
  assert.equal(await frameOf(page), 1, 'no frame after the first');
  assertSamePicture(await shownPicture(page), exportedFrame({to: 1, scale: 2}), 'the still frame');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'play', 'Play has the focus');
  await page.click('#play');
  await untilFrame(page, 5);
  assert.equal(await stateOf(page), 'playing');
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});

// As on the command line: frame numbers are whole numbers from 1 to
// 2147483647 and from comes no later than to. Nothing plays.
test('a bad address is reported on the page, and nothing plays', {timeout: 60000}, async () => {
  const page = await session.newPage();
  const cases = [
    ['from=0', "from needs a whole number from 1 to 2147483647, not '0'"],
    ['to=2147483648', "to needs a whole number from 1 to 2147483647, not '2147483648'"],
    ['from=abc', "from needs a whole number from 1 to 2147483647, not 'abc'"],
    ['from=%2B5', "from needs a whole number from 1 to 2147483647, not '+5'"],
    ['to=', "to needs a whole number from 1 to 2147483647, not ''"],
    ['from=12345678901', "not '12345678901'"],
    ['from=9&to=3', 'from 9 is after to 3'],
    ['square=yes', "not 'yes'"],
  ];
  for (const [query, words] of cases) {
    await page.goto(`${session.server.url}?${query}`);
    await untilState(page, 'problem');
    const shown = await page.$eval('#problem', (box) => (box.hidden ? '' : box.textContent));
    assert.ok(shown.includes(words), `${query}: "${shown}" should say "${words}"`);
    await sleep(200);
    assert.equal(await frameOf(page), 0, `${query}: nothing plays`);
  }
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});

// The scroller's row, read off the program's screens every 40 frames (20
// characters apart, so each overlaps the one before) and decoded from code
// page 437 by iconv, must be found in the page's text in order, and cover
// all of it; the runs of blanks between the title, the slogan and the
// message, wider than the screen, part them into paragraphs on the page.
test('the message section is the scroller\'s text, in Finnish', {timeout: 60000}, async () => {
  const page = await session.newPage();
  await page.goto(`${session.server.url}?to=1`);
  await untilState(page, 'ended');
  const section = await page.$eval('#message-text', (text) => ({text: text.textContent, lang: text.lang, closed: !text.closest('details').open}));
  assert.equal(section.lang, 'fi');
  assert.ok(section.closed, 'the section starts collapsed');
  const text = section.text;

  const rows = [];
  let same = 0;
  for (let frame = 1; same < 3; frame += 40) {
    const screen = displayAfter(frame);
    const row = Buffer.alloc(40);
    for (let column = 0; column < 40; ++column) row[column] = screen[12 * 80 + 2 * column];
    if (rows.length && row.equals(rows[rows.length - 1]) && row.some((byte) => byte !== 0x20)) ++same;
    rows.push(row);
    assert.ok(frame < 20000, 'the scroller comes to rest');
  }
  const decoded = execFileSync('iconv', ['-f', 'CP437', '-t', 'UTF-8'], {input: Buffer.concat(rows)}).toString('utf8');
  const windows = Array.from(decoded).join('').match(/[^]{40}/gu);
  let covered = 0;  // the page's text up to here was on the scroller
  let searchFrom = 0;
  for (const window of windows) {
    const shown = window.trim();
    if (!shown) continue;
    const at = text.indexOf(shown, searchFrom);
    assert.ok(at >= 0, `"${shown}" is in the page's text after position ${searchFrom}`);
    assert.equal(text.slice(covered, at).trim(), '', `nothing but blanks of the page's text before "${shown}" was missed`);
    covered = Math.max(covered, at + shown.length);
    searchFrom = at;
  }
  assert.equal(covered, text.length, 'the scroller showed all of the page\'s text');
  assert.ok(text.includes('ä') && text.startsWith('-- H U U M E E T O N'), 'decoded, without the blanks around it');
  assert.deepEqual(page.record.complaints, []);
  await page.close();
});
