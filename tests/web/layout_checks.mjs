// What the layout tests check of the page, in any browser: the screens it
// is tried at, what is read off the page there, and what must hold of it.
import assert from 'node:assert/strict';

// The sizes the page is tried at; touch ones are phones and tablets. An
// upright phone's picture spans its width, except where the screen is too
// short for it and all that goes with it (spans: false).
export const kScreens = [
  {name: 'phone 320x568', width: 320, height: 568, deviceScaleFactor: 2, touch: true},
  {name: 'phone 390x844', width: 390, height: 844, deviceScaleFactor: 3, touch: true},
  {name: 'phone landscape 844x390', width: 844, height: 390, deviceScaleFactor: 3, touch: true},
  {name: 'desktop 1280x800', width: 1280, height: 800, deviceScaleFactor: 1, touch: false},
  {name: 'phone 360x640', width: 360, height: 640, deviceScaleFactor: 3, touch: true},
  {name: 'small phone 320x480', width: 320, height: 480, deviceScaleFactor: 2, touch: true, spans: false},
  {name: 'small phone landscape 480x320', width: 480, height: 320, deviceScaleFactor: 2, touch: true},
  {name: 'tablet 768x1024', width: 768, height: 1024, deviceScaleFactor: 2, touch: true},
  {name: 'desktop 1920x1080', width: 1920, height: 1080, deviceScaleFactor: 1, touch: false},
];

// Run in the page (by any driver, so it names nothing outside itself):
// everything a visitor reads or presses on the first screen, with its box,
// whether its content overflows it, its lines and its text; the canvas,
// the stage, the viewport, and whether the page takes a finger's touch.
export function layoutFacts() {
  const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const hint = [...document.querySelectorAll('#hint > span')].find(visible) || document.getElementById('hint');
  const elements = {title: document.querySelector('h1'), about: document.querySelector('#title p'),
                    timeline: document.getElementById('position'), readout: document.getElementById('position-text'),
                    play: document.getElementById('play'), fullscreen: document.getElementById('fullscreen'),
                    link: document.getElementById('link'), status: document.getElementById('status'), hint,
                    toMessage: document.getElementById('to-message')};
  const offered = document.querySelector('.link-offered');
  if (offered) elements.offered = offered;
  // The lines of an element's text, told apart by where they stand.
  const linesOf = (element) => {
    const bottoms = new Set();
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(text);
      for (const r of range.getClientRects()) if (r.width > 0) bottoms.add(Math.round(r.bottom));
    }
    return bottoms.size;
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
  const box = (element) => boxOf(element.getBoundingClientRect());
  return {controls: found, canvas: box(document.getElementById('screen')), stage: box(document.getElementById('stage')),
          summary: box(document.querySelector('summary')),
          // the viewport less any scroll bar
          viewport: {width: document.documentElement.clientWidth, height: document.documentElement.clientHeight},
          scrollWidth: document.documentElement.scrollWidth,
          coarse: window.matchMedia('(pointer: coarse)').matches, hover: window.matchMedia('(hover: hover)').matches};
}

const boxesOverlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                               Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const overlap = (a, b) => (a.pieces || [a]).some((p) => (b.pieces || [b]).some((q) => boxesOverlap(p, q)));

// Nothing to read or press cut, squeezed, overlapping or off the screen;
// targets a finger (where the page takes one) or a pointer can hit; the
// picture 4:3 on the screen, in portrait with no black above and below it
// and, on an upright phone, as wide as the screen; words for the device.
export function assertLayout(screen, facts) {
  const {controls, canvas, stage, summary, viewport, scrollWidth, coarse} = facts;
  const what = (name) => `${screen.name}: ${name} "${controls[name]?.text ?? ''}"`;
  assert.ok(scrollWidth <= viewport.width, `${screen.name}: nothing wider than the screen (${scrollWidth})`);

  for (const [name, box] of Object.entries(controls)) {
    assert.ok(box.shown && box.width > 0 && box.height > 0, `${what(name)} is shown`);
    assert.ok(box.left >= 0 && box.right <= viewport.width + 0.5 && box.top >= 0 && box.bottom <= viewport.height + 0.5,
              `${what(name)} lies on the first screen: ${JSON.stringify(box)}`);
    if (name !== 'offered') assert.ok(!box.overflows, `${what(name)} is not cut`);
    assert.ok(!overlap(box, canvas), `${what(name)} is not over the picture`);
  }
  const names = Object.keys(controls).filter((name) => name !== 'offered');
  for (let i = 0; i < names.length; ++i) {
    for (let j = i + 1; j < names.length; ++j) {
      assert.ok(!overlap(controls[names[i]], controls[names[j]]), `${screen.name}: ${names[i]} and ${names[j]} do not overlap`);
    }
  }
  for (const name of ['play', 'fullscreen', 'link', 'status']) assert.equal(controls[name].lines, 1, `${what(name)} on one line`);
  // A finger needs 44 px; a pointer 24.
  const least = coarse ? 44 : 24;
  const targets = {play: controls.play, fullscreen: controls.fullscreen, link: controls.link, timeline: controls.timeline,
                   summary, ...(controls.offered ? {offered: controls.offered} : {})};
  for (const [name, box] of Object.entries(targets)) {
    assert.ok(box.height >= least - 0.5, `${screen.name}: ${name} is ${box.height} px tall, at least ${least}`);
  }
  assert.ok(controls.toMessage.height >= (coarse ? 43.5 : 23.5), `${what('toMessage')} is ${controls.toMessage.height} px tall`);
  assert.ok(controls.timeline.width >= 96, `${what('timeline')} is ${controls.timeline.width} px wide`);

  assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) < 4, `${screen.name}: 4:3, not ${canvas.width}x${canvas.height}`);
  assert.ok(canvas.left >= 0 && canvas.right <= viewport.width + 0.5 && canvas.top >= 0 && canvas.bottom <= viewport.height + 0.5,
            `${screen.name}: the picture is on the screen`);
  if (screen.height > screen.width) {
    assert.ok(stage.height - canvas.height < 2, `${screen.name}: ${stage.height - canvas.height} px of black above and below`);
    if (screen.touch && screen.width < 600 && screen.spans !== false) {
      assert.ok(viewport.width - canvas.width < 2, `${screen.name}: the picture is ${canvas.width} of ${viewport.width} px wide`);
    }
  }

  if (coarse && !facts.hover) {
    assert.match(controls.hint.text, /Tap Full screen/, screen.name);
    assert.doesNotMatch(controls.hint.text, /Esc|double-click|Alt\+Enter/, screen.name);
  } else {
    assert.match(controls.hint.text, /Esc ends the show/, screen.name);
  }
  assert.equal(controls.title.text, 'leafshow');
  assert.match(controls.about.text, /text-mode show/);
}
