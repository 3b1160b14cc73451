// The page the page's CPU is measured against: a picture of a size, in a
// box of the page's, put up at every tick of the show's clock from a
// worker, with nothing else on the page. Its address takes
// ?box=WIDTH,HEIGHT,LEFT,TOP,BOX-WIDTH,BOX-HEIGHT: the picture's size and the
// CSS box it is shown in, as the page's canvas has them (boxOf).
//   const reference = await serveReference();  ...  await reference.close();
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { servePage } from '../tests/web/page_server.mjs';

// The reference served from a folder of its own, removed at close.
export async function serveReference() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-reference-'));
  fs.writeFileSync(path.join(folder, 'index.html'), `<!doctype html>
<link rel="icon" href="data:,"><body style="margin:0;background:#000"><canvas id="c" style="position:absolute;image-rendering:pixelated"></canvas>
<script src="reference.js"></script>`);
  fs.writeFileSync(path.join(folder, 'reference.js'), `const canvas = document.getElementById('c');
const [width, height, boxLeft, boxTop, boxWidth, boxHeight] = new URLSearchParams(location.search).get('box').split(',').map(Number);
canvas.width = width;
canvas.height = height;
Object.assign(canvas.style, {left: boxLeft + 'px', top: boxTop + 'px', width: boxWidth + 'px', height: boxHeight + 'px'});
const offscreen = canvas.transferControlToOffscreen();
new Worker('worker.js').postMessage(offscreen, [offscreen]);`);
  fs.writeFileSync(path.join(folder, 'worker.js'), `onmessage = (event) => {
  const canvas = event.data;
  const context = canvas.getContext('2d', {alpha: false});
  const picture = new ImageData(canvas.width, canvas.height);
  let n = 0;
  const tick = () => { picture.data.fill(++n & 255); context.putImageData(picture, 0, 0); setTimeout(tick, 65536000 / 1193182); };
  tick();
};`);
  const server = await servePage(folder);
  return {
    url: server.url,
    async close() {
      await server.close();
      fs.rmSync(folder, {recursive: true, force: true});
    },
  };
}

// The box of a playing page's picture, for the reference's address: the
// picture's size as shown (its canvas may hold it narrower) and where it is.
export function boxOf(page) {
  return page.$eval('#screen', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return [...canvas.dataset.picture.split('x').map(Number), r.left, r.top, r.width, r.height];
  });
}
