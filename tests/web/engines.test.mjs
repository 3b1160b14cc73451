// The page in Firefox and in WebKitGTK, Safari's engine (where its driver
// runs here), each started once: the picture at whole scales is the
// program's PNG export pixel for pixel, Esc ends the show and leaves the
// screen black, and the layout at phone and desktop sizes holds as in
// Chromium. These browsers cannot pretend to a touch screen, so their
// phones have a mouse's targets and words. node --test tests/web/
// (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startFirefox, startWebKit } from './engines.mjs';
import { assertLayout, kScreens, layoutFacts } from './layout_checks.mjs';
import { servePage } from './page_server.mjs';
import { assertSamePicture, exactViewport, exportedFrame, pageFolder } from './support.mjs';

let server;
before(async () => {
  server = await servePage(pageFolder);
});
after(() => server.close());

const stateIs = (wanted) => document.body.dataset.state === wanted;

// As in Chromium (pictures.test.mjs): each address plays to its last frame,
// in a window where the picture fits exactly at a scale.
const kPictures = [
  {query: 'to=3', scale: 2, to: 3},
  {query: 'from=8707&to=8707', scale: 3, from: 8707, to: 8707},
  {query: 'from=20000001&to=20000001', scale: 4, deviceScaleFactor: 2, from: 20000001, to: 20000001},
  {query: 'from=4000&to=4002&square=1', scale: 2, from: 4000, to: 4002, square: true},
];
const kLayouts = ['phone 320x568', 'phone 390x844', 'phone landscape 844x390', 'desktop 1280x800', 'desktop 1920x1080'];

for (const [engine, start] of [['Firefox', startFirefox], ['WebKit', startWebKit]]) {
  describe(engine, () => {
    let page = null, skip = false;
    before(async () => {
      page = await start();
      if (!page || page.missing) {
        skip = `${engine}: ${page ? page.missing : 'not installed'}`;
        page = null;
      }
    });
    after(() => page?.close());

    test('the picture after frame N is the PNG export of frame N', {timeout: 120000}, async (t) => {
      if (skip) return t.skip(skip);
      for (const c of kPictures) {
        if (!page.ratios.includes(c.deviceScaleFactor || 1)) continue;
        assert.ok(await page.open(`${server.url}?${c.query}`, exactViewport(c.scale, c)), `${page.name}: a window for ${c.query}`);
        await page.until(stateIs, 'ended');
        const size = `${320 * c.scale}x${(c.square ? 200 : 240) * c.scale}`;
        await page.until((wanted) => document.getElementById('screen').dataset.picture === wanted, size);
        assert.deepEqual(await page.evaluate(() => [Number(document.body.dataset.frame), document.getElementById('screen').dataset.scale]),
                         [c.to, String(c.scale)], `${page.name}, ${c.query}: drawn at the scale that fits`);
        assertSamePicture(await page.picture(), exportedFrame(c), `${page.name}, ${c.query} at scale ${c.scale}`);
      }
    });

    test('Esc ends the show, and the screen goes black', {timeout: 60000}, async (t) => {
      if (skip) return t.skip(skip);
      assert.ok(await page.open(server.url, {width: 800, height: 600}));
      await page.until(stateIs, 'playing');
      await page.until(() => Number(document.body.dataset.frame) >= 18);
      await page.press('Escape');
      await page.until(stateIs, 'ended', 5000);
      const {rgba} = await page.picture();
      assert.ok(rgba.every((byte, i) => byte === (i % 4 === 3 ? 255 : 0)), `${page.name}: a black screen`);
      assert.equal(await page.evaluate(() => document.getElementById('play').textContent), 'Play again');
    });

    test('nothing is cut, squeezed or outside the screen, on phones and desktops', {timeout: 120000}, async (t) => {
      if (skip) return t.skip(skip);
      for (const screen of kScreens.filter(({name}) => kLayouts.includes(name))) {
        const ratio = page.ratios.includes(screen.deviceScaleFactor) ? screen.deviceScaleFactor : 1;
        if (!(await page.open(server.url, {width: screen.width, height: screen.height, deviceScaleFactor: ratio}))) {
          t.diagnostic(`${page.name}: no window as small as ${screen.name}`);
          continue;
        }
        await page.until(stateIs, 'playing');
        assertLayout({...screen, name: `${page.name}, ${screen.name}`}, await page.evaluate(layoutFacts));
      }
    });
  });
}
