// The show's loop, in the worker that plays it (show_worker.js) or, where
// there is no such worker, in the page itself. A timer set for the
// beginning of each tick of the show's clock has the engine compute the
// frame that is due, and the cells that changed are drawn into the canvas at
// once (a worker's canvas is put on the screen at the next animation frame).
//
// leafshowLoop(engine, canvas, report, timeline) takes the engine's module,
// a canvas (or OffscreenCanvas), a function that receives what happens:
//   {type: 'frame', frame}                  the frame on the screen: told for
//                                           a show's first frame, every
//                                           second of the show, and when the
//                                           show stops or is asked where it
//                                           is
//   {type: 'drawn', width, height, at}      a show's first picture, or one of a
//                                           new size, was drawn (at: epoch ms)
//   {type: 'ended', how, frame, fault}      the show is over (how: a leafshowShowState)
// and the timeline's view (timeline.js), drawn with the frame at each of
// those tellings and at the end, in the same task as the picture, so both
// reach the screen in one of the browser's frames. It returns the controls
// the page uses.
'use strict';

// eslint-disable-next-line no-unused-vars
function leafshowLoop(engine, canvas, report, timeline) {
  const context = canvas.getContext('2d', {alpha: false});
  let running = false;
  let timer = 0;
  let deadline = 0;    // performance.now() at which the next frame is due
  let scale = 1;
  // The canvas holds one pixel across for each of the font's, at every
  // scale, and the browser's nearest-neighbour enlargement repeats each as
  // the scale would (at a whole scale exactly, so the picture is still the
  // export pixel for pixel): a third of the pixels to draw, hand over and
  // have the canvas copy each frame at scale 3, a quarter at scale 4.
  const narrow = 1;
  let square = 0;
  let lastFrame = 0;   // the last frame asked for, 0 for none
  let black = false;   // the screen the program leaves after Esc
  let started = false;
  let cleared = true;  // the canvas holds none of the picture
  let image = null;    // the engine's picture, as the canvas takes it
  let reportedWidth = 0, reportedHeight = 0, pictureReported = false;
  let secondReported = -1;  // of the show
  // When each of the last frames was computed, for measuring the pace.
  const kLogged = 4096;
  const logTimes = new Float64Array(kLogged), logFrames = new Float64Array(kLogged);
  let logged = 0;

  // The picture the engine keeps for the canvas, over the engine's memory
  // (made again when the memory grows or the picture is another one).
  function pictureImage(width, height) {
    const heap = engine.HEAPU8.buffer;
    const pixels = engine._leafshow_pixels();
    if (!image || image.data.buffer !== heap || image.data.byteOffset !== pixels || image.width !== width ||
        image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(heap, pixels, width * height * 4), width, height);
    }
    return image;
  }

  // Hands the canvas only the part of the picture that changed since it
  // was drawn last, the box around every changed cell, in one call (each
  // call costs more than the pixels it saves): the canvas keeps the rest.
  function draw() {
    const width = engine._leafshow_canvas_width(scale, square, narrow);
    const height = engine._leafshow_picture_height(scale, square);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      cleared = true;
    }
    if (black || !started) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, width, height);
      cleared = true;
    } else {
      const parts = engine._leafshow_draw(scale, square, narrow, cleared ? 1 : 0);
      cleared = false;
      if (parts) {
        const picture = pictureImage(width, height);
        const at = engine._leafshow_changed_parts() >> 2;
        const rects = new Int32Array(engine.HEAPU8.buffer).subarray(at, at + 4 * parts);
        let left = width, right = 0;
        for (let i = 0; i < 4 * parts; i += 4) {
          left = Math.min(left, rects[i]);
          right = Math.max(right, rects[i] + rects[i + 2]);
        }
        const top = rects[1], bottom = rects[4 * parts - 3] + rects[4 * parts - 1];
        context.putImageData(picture, 0, 0, left, top, right - left, bottom - top);
      }
    }
    // Told only when it says something new: a new size, or a show's first
    // picture. The size is the picture's, as shown.
    if (width !== reportedWidth || height !== reportedHeight || !pictureReported) {
      reportedWidth = width;
      reportedHeight = height;
      pictureReported = started && !black;
      report({type: 'drawn', width: engine._leafshow_picture_width(scale, square), height, at: performance.timeOrigin + performance.now()});
    }
  }

  // One call of the engine: the frame that is due, if any, drawn; then the
  // show's state. Returns false once the show is over.
  function step() {
    if (engine._leafshow_advance()) {
      const frame = engine._leafshow_last_frame();
      logTimes[logged % kLogged] = performance.now();
      logFrames[logged % kLogged] = frame;
      ++logged;
      if (secondOf(frame) !== secondReported) tellFrame();
      draw();
    }
    const how = engine._leafshow_state();
    if (how === leafshowShowState.playing) return true;
    running = false;
    if (how === leafshowShowState.endedByEsc) {
      black = true;
      draw();
    }
    const frame = engine._leafshow_last_frame();
    timeline.draw(frame);
    report({type: 'ended', how, frame, fault: engine.UTF8ToString(engine._leafshow_fault_text())});
    return false;
  }

  function secondOf(frame) {
    return Math.floor((frame - 1) * 65536 / 1193182);
  }

  function tellFrame() {
    const frame = engine._leafshow_last_frame();
    secondReported = secondOf(frame);
    timeline.draw(frame);
    report({type: 'frame', frame});
  }

  function stopTimer() {
    clearTimeout(timer);
    timer = 0;
  }

  // A timer's delay is whole milliseconds, and a timer may fire a little
  // before the time asked, so it is set for the first whole millisecond
  // after the deadline and, should it come early all the same, set again
  // for what is left: the engine is never asked before its tick has begun,
  // which would cost a retry and a frame late.
  function armTimer() {
    const left = deadline - performance.now();
    timer = setTimeout(onTimer, left > 0 ? Math.ceil(left) : 0);
  }

  function onTimer() {
    timer = 0;
    if (!running) return;
    if (performance.now() < deadline) return armTimer();
    if (!step()) return;
    deadline = engine._leafshow_due_now() ? 0 : engine._leafshow_due_at_millis();
    armTimer();
  }

  // A new show from frame `from`, which is computed and drawn at once.
  function startAt(from) {
    engine._leafshow_start(from, lastFrame && from <= lastFrame ? lastFrame : 0, secondsOfDay());
    started = true;
    black = false;
    pictureReported = false;
    secondReported = -1;
  }

  function secondsOfDay() {
    const now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() + now.getMilliseconds() / 1000;
  }

  return {
    // A new show from frame `from` (to: the last frame, 0 for none), not yet
    // computed.
    start({from, to, squarePixels}) {
      stopTimer();
      running = false;
      square = squarePixels ? 1 : 0;
      lastFrame = to;
      startAt(from);
    },
    // The frame that is due now, and no timer: a still frame.
    step,
    // The show goes on from frame n, shown at once; playing, it plays on
    // from there, else it stays still there.
    seek(frame) {
      stopTimer();
      startAt(frame);
      const playing = running;
      running = false;
      if (step() && playing) {
        running = true;
        deadline = engine._leafshow_due_at_millis();
        armTimer();
      }
    },
    // Plays on the clock until stop() or the end; a show that was stopped
    // goes on with the next frame, however long it was stopped.
    run() {
      if (running) return;
      running = true;
      deadline = 0;
      armTimer();
    },
    stop() {
      running = false;
      stopTimer();
      if (started) tellFrame();
    },
    // Reports the frame on the screen.
    where() {
      if (started) tellFrame();
    },
    // [when, frame] of each of the last frames computed (when: performance.now()).
    frames() {
      const first = Math.max(0, logged - kLogged);
      return Array.from({length: logged - first}, (_, i) => [logTimes[(first + i) % kLogged], logFrames[(first + i) % kLogged]]);
    },
    typeKey(packed) {
      engine._leafshow_type_key(packed);
    },
    // The picture's scale.
    setScale(next) {
      if (next === scale) return;
      scale = next;
      if (started) draw();
    },
  };
}
