// The worker that plays the show: the engine's module, compiled once by the
// page and handed over, and the show's loop (show_loop.js) drawing into the
// page's canvas, and the timeline's view (timeline.js) drawing into the
// timeline's, both handed over as OffscreenCanvases, so the page's thread
// does no more than pass on keys and what the visitor asks for, and lay the
// timeline out. The build puts the engine's script, the timeline and the
// loop in front of this, so the worker loads one file. Messages are handled
// in the order they come. (A test or a benchmark reads the pace from
// loop.frames() here, and what the timeline shows from timeline.drawn.)
'use strict';

let engineReady = null;
let loop = null;
let timeline = null;

function handle(engine, message) {
  switch (message.type) {
    case 'canvas':
      timeline = leafshowTimeline.view(message.timeline, engine._leafshow_message_frames());
      if (message.layout) timeline.layOut(message.layout);
      loop = leafshowLoop(engine, message.canvas, (report) => postMessage(report), timeline);
      break;
    case 'timeline': timeline.layOut(message.layout); break;
    case 'start': loop.start(message.settings); break;
    case 'step': loop.step(); break;
    case 'seek': loop.seek(message.frame); break;
    case 'run': loop.run(); break;
    case 'stop': loop.stop(); break;
    case 'where': loop.where(); break;
    case 'key': loop.typeKey(message.packed); break;
    case 'scale': loop.setScale(message.scale); break;
  }
}

// The first message is the compiled engine.
onmessage = (event) => {
  if (!engineReady) {
    const compiled = event.data.engine;
    engineReady = createLeafshow({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled),
                                                         (error) => postMessage({type: 'failed', message: String(error)}));
        return {};
      },
    });
    engineReady.then(() => postMessage({type: 'ready'}));
    return;
  }
  engineReady.then((engine) => handle(engine, event.data));
};
