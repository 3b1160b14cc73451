// The worker that plays the show: the engine's own module and the show's
// loop (show_loop.js) drawing into the page's canvas, handed over as an
// OffscreenCanvas, so the page's thread does no more than pass on keys and
// what the visitor asks for. Messages are handled in the order they come.
'use strict';
importScripts('leafshow.js', 'show_loop.js');

const engineReady = createLeafshow();
let loop = null;

function handle(engine, message) {
  switch (message.type) {
    case 'canvas': loop = leafshowLoop(engine, message.canvas, (report) => postMessage(report)); break;
    case 'start': loop.start(message.settings); break;
    case 'step': loop.step(); break;
    case 'run': loop.run(); break;
    case 'stop': loop.stop(); break;
    case 'key': loop.typeKey(message.packed); break;
    case 'scale': loop.setScale(message.scale); break;
  }
}

engineReady.then(() => postMessage({type: 'ready'}));
onmessage = (event) => {
  engineReady.then((engine) => handle(engine, event.data));
};
