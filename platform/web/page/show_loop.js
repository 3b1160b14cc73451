// The show's loop, in the worker that plays it (show_worker.js) or, where
// there is no such worker, in the page itself. A timer at each tick of the
// show's clock has the engine compute the frame that is due; the frame is
// drawn into the canvas at the next animation frame (a worker's canvas is
// put on the screen at the next one after it is drawn).
//
// leafshowLoop(engine, canvas, report) takes the engine's module, a canvas
// (or OffscreenCanvas) and a function that receives what happens:
//   {type: 'frame', frame}                  a frame was computed
//   {type: 'drawn', width, height, at}      a show's first picture, or one of a
//                                           new size, was drawn (at: epoch ms)
//   {type: 'ended', how, frame, fault}      the show is over
// and returns the controls the page uses.
'use strict';

// eslint-disable-next-line no-unused-vars
function leafshowLoop(engine, canvas, report) {
  const kPlaying = 0, kEndedByEsc = 1;
  const context = canvas.getContext('2d', {alpha: false});
  const onFrame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (draw) => draw();
  let running = false;
  let timer = 0;
  let drawPending = false;
  let scale = 1;
  let square = 0;
  let black = false;
  let started = false;
  let reportedWidth = 0, reportedHeight = 0, pictureReported = false;

  function draw() {
    drawPending = false;
    const width = engine._leafshow_picture_width(scale, square);
    const height = engine._leafshow_picture_height(scale, square);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (black || !started) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, width, height);
    } else {
      const pixels = engine._leafshow_picture(scale, square);
      context.putImageData(new ImageData(new Uint8ClampedArray(engine.HEAPU8.buffer, pixels, width * height * 4), width, height), 0, 0);
    }
    // Told only when it says something new: a new size, or a show's first picture.
    if (width !== reportedWidth || height !== reportedHeight || !pictureReported) {
      reportedWidth = width;
      reportedHeight = height;
      pictureReported = started && !black;
      report({type: 'drawn', width, height, at: performance.timeOrigin + performance.now()});
    }
  }

  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    onFrame(draw);
  }

  // One call of the engine: the frame that is due, if any; then the show's
  // state. Returns false once the show is over.
  function step() {
    const shown = engine._leafshow_advance();
    if (shown) {
      report({type: 'frame', frame: engine._leafshow_last_frame()});
      requestDraw();
    }
    const how = engine._leafshow_state();
    if (how === kPlaying) return true;
    running = false;
    if (how === kEndedByEsc) {
      black = true;
      requestDraw();
    }
    report({type: 'ended', how, frame: engine._leafshow_last_frame(), fault: engine.UTF8ToString(engine._leafshow_fault_text())});
    return false;
  }

  function advance() {
    timer = 0;
    if (!running || !step()) return;
    timer = setTimeout(advance, engine._leafshow_due_now() ? 0 : engine._leafshow_wait_millis());
  }

  return {
    // A new show from frame `from` (to: the last frame, 0 for none).
    start({from, to, squarePixels, secondsOfDay}) {
      clearTimeout(timer);
      timer = 0;
      running = false;
      square = squarePixels ? 1 : 0;
      engine._leafshow_start(from, to, secondsOfDay);
      started = true;
      black = false;
      pictureReported = false;
    },
    // The frame that is due now, and no timer: a still frame.
    step,
    // Plays on the clock until stop() or the end; a show that was stopped
    // goes on with the next frame, however long it was stopped.
    run() {
      if (running) return;
      running = true;
      advance();
    },
    stop() {
      running = false;
      clearTimeout(timer);
      timer = 0;
    },
    typeKey(packed) {
      engine._leafshow_type_key(packed);
    },
    setScale(next) {
      if (next === scale) return;
      scale = next;
      requestDraw();
    },
  };
}
