// The page. The engine, compiled to WebAssembly (leafshow.js), computes
// every frame and draws it with the rasterizer the window and the exports
// use; the show's loop (show_loop.js) steps it on the show's clock. The loop
// runs in a worker (show_worker.js) that draws into the canvas itself, so
// this thread only reads the address, places the canvas, passes key presses
// on and follows the visitor's wishes; where no such worker can run (a page
// opened from disk, an older browser) the loop runs here instead.
(() => {
  'use strict';

  const kLargestFrame = 2147483647;
  const kNativeWidth = 320;  // 40 cells of 8 pixels
  const kLargestScale = 8;
  // How a show ends, as the loop reports it.
  const kEndedByEsc = 1, kEndedAtLastFrame = 2, kFaulted = 3;
  // What leafshow_key_down says.
  const kShowKey = 1, kKeepFromBrowser = 2, kTogglesFullscreen = 4;

  const body = document.body;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const problemBox = document.getElementById('problem');
  const playButton = document.getElementById('play');
  const fullscreenButton = document.getElementById('fullscreen');
  const statusLine = document.getElementById('status');
  const messageSection = document.getElementById('message');
  const messageText = document.getElementById('message-text');
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  // The address mirrors the command line: from and to are frame numbers
  // checked as --from and --to are, square is the flag --square. Other
  // parameters are left alone, since sites that pass a link on add their own.
  function readAddress(search) {
    const params = new URLSearchParams(search);
    const last = (name) => {
      const values = params.getAll(name);
      return values.length ? values[values.length - 1] : null;
    };
    const settings = {from: 1, to: 0, squarePixels: false};
    for (const name of ['from', 'to']) {
      const text = last(name);
      if (text === null) continue;
      const value = /^[0-9]{1,10}$/.test(text) ? Number(text) : 0;
      if (value < 1 || value > kLargestFrame) {
        return {problem: `${name} needs a whole number from 1 to ${kLargestFrame}, not '${text}'`};
      }
      settings[name] = value;
    }
    const square = last('square');
    if (square !== null) {
      if (!['', '1', 'true', '0', 'false'].includes(square)) {
        return {problem: `square is on or off (square, square=1 or square=0), not '${square}'`};
      }
      settings.squarePixels = ['', '1', 'true'].includes(square);
    }
    if (settings.to && settings.from > settings.to) {
      return {problem: `from ${settings.from} is after to ${settings.to}`};
    }
    return settings;
  }

  const address = readAddress(window.location.search);

  let engine = null;     // this page's module: keys and the message
  let show = null;       // the loop's controls, in the worker or here
  let state = 'loading'; // loading, problem, still, playing, paused, ended
  let scale = 1;
  let framesSeen = 0;

  function setState(next, text) {
    state = next;
    body.dataset.state = next;
    statusLine.textContent = text;
    playButton.hidden = !['still', 'playing', 'paused', 'ended'].includes(next);
    playButton.textContent = next === 'playing' ? 'Pause' : next === 'ended' ? 'Play again' : 'Play';
  }

  function showProblem(text) {
    problemBox.textContent = text;
    problemBox.hidden = false;
  }

  // The largest picture of the show's shape (4:3, or 8:5 with square
  // pixels) that fits the stage, on whole device pixels, centred on black.
  // The canvas holds the picture at the largest whole scale that fits, so a
  // picture that fits exactly is shown pixel for pixel, and any other is
  // enlarged a little by the browser, nearest-neighbour.
  function fitCanvas(deviceWidth, deviceHeight) {
    const ratio = window.devicePixelRatio || 1;
    const [across, down] = address.squarePixels ? [8, 5] : [4, 3];
    const unit = Math.max(1, Math.floor(Math.min(deviceWidth / across, deviceHeight / down)));
    const width = across * unit, height = down * unit;
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.style.left = `${Math.max(0, Math.floor((deviceWidth - width) / 2)) / ratio}px`;
    canvas.style.top = `${Math.max(0, Math.floor((deviceHeight - height) / 2)) / ratio}px`;
    scale = Math.min(kLargestScale, Math.max(1, Math.floor(width / kNativeWidth)));
    canvas.dataset.scale = String(scale);
    if (show) show.setScale(scale);
  }

  // The device pixel box is exact where the browser has it, but under an
  // emulated pixel ratio (a browser's device mode) it can disagree with the
  // ratio the page sees; then the CSS box times that ratio counts.
  function watchStageSize() {
    const fromEntry = (entry) => {
      const ratio = window.devicePixelRatio || 1;
      const width = Math.round(entry.contentRect.width * ratio), height = Math.round(entry.contentRect.height * ratio);
      const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (device && Math.abs(device.inlineSize - width) <= 2 && Math.abs(device.blockSize - height) <= 2) {
        return fitCanvas(device.inlineSize, device.blockSize);
      }
      fitCanvas(width, height);
    };
    const observer = new ResizeObserver((entries) => fromEntry(entries[entries.length - 1]));
    try {
      observer.observe(stage, {box: 'device-pixel-content-box'});
    } catch {
      observer.observe(stage);
    }
  }

  // What the loop reports, from the worker or from here.
  function onReport(report) {
    if (report.type === 'frame') {
      ++framesSeen;
      body.dataset.frame = String(report.frame);
    } else if (report.type === 'drawn') {
      canvas.dataset.picture = `${report.width}x${report.height}`;
      if (framesSeen && !body.dataset.firstFrameMs) body.dataset.firstFrameMs = (report.at - performance.timeOrigin).toFixed(1);
    } else if (report.type === 'ended') {
      showEnded(report);
    }
  }

  function showEnded({how, frame, fault}) {
    if (how === kEndedByEsc) {
      setState('ended', 'The show is over.');
    } else if (how === kEndedAtLastFrame) {
      setState('ended', `Stopped after frame ${frame}, as the address asks.`);
    } else if (how === kFaulted) {
      showProblem(fault);
      setState('ended', 'A fault stopped the show.');
    }
  }

  function loopHere() {
    const loop = leafshowLoop(engine, canvas, onReport);
    return Promise.resolve(loop);
  }

  // The worker gets the canvas only once its engine is ready, so a worker
  // that cannot start leaves the canvas to the page.
  function loopInWorker() {
    return new Promise((resolve, reject) => {
      const worker = new Worker('show_worker.js');
      worker.onerror = (event) => {
        event.preventDefault();
        reject(new Error(event.message || 'the worker did not start'));
      };
      worker.onmessage = (event) => {
        if (event.data.type !== 'ready') return;
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({type: 'canvas', canvas: offscreen}, [offscreen]);
        worker.onmessage = (report) => onReport(report.data);
        worker.onerror = (error) => {
          showProblem(`The show stopped: ${error.message}`);
          setState('problem', 'The show stopped.');
        };
        const send = (message) => worker.postMessage(message);
        resolve({
          start: (settings) => send({type: 'start', settings}),
          step: () => send({type: 'step'}),
          run: () => send({type: 'run'}),
          stop: () => send({type: 'stop'}),
          typeKey: (packed) => send({type: 'key', packed}),
          setScale: (next) => send({type: 'scale', scale: next}),
        });
      };
    });
  }

  function makeLoop() {
    const workerCanDraw = window.location.protocol !== 'file:' && typeof Worker === 'function' &&
                          typeof canvas.transferControlToOffscreen === 'function';
    return workerCanDraw ? loopInWorker().catch(loopHere) : loopHere();
  }

  function secondsOfDay() {
    const now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() + now.getMilliseconds() / 1000;
  }

  function newShow() {
    framesSeen = 0;
    body.dataset.frame = '0';
    show.start({from: address.from, to: address.to, squarePixels: address.squarePixels, secondsOfDay: secondsOfDay()});
  }

  const kPlayingHint = 'Esc ends the show. Full screen: double-click or Alt+Enter; there the browser takes the first Esc to leave full screen.';

  function play() {
    if (state === 'ended') newShow();
    setState('playing', kPlayingHint);
    if (!document.hidden) show.run();
  }

  function pause(text) {
    show.stop();
    setState('paused', text);
  }

  playButton.addEventListener('click', () => {
    if (state === 'playing') pause('Paused.');
    else play();
  });

  // Visitors who ask for less motion get the first frame, still, until they
  // press Play.
  function begin() {
    show.setScale(scale);
    newShow();
    if (!reducedMotion.matches) return play();
    show.step();
    setState('still', 'Nothing moves until you press Play.');
    playButton.focus();
  }

  reducedMotion.addEventListener('change', () => {
    if (reducedMotion.matches && state === 'playing') pause('Paused, as you ask for less motion.');
  });

  // A hidden page computes nothing; shown again, the show goes on with the
  // next frame, as on a machine that was too busy for a while.
  document.addEventListener('visibilitychange', () => {
    if (!show || state !== 'playing') return;
    if (document.hidden) show.stop();
    else show.run();
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (!request) return;
    Promise.resolve(request.call(stage, {navigationUI: 'hide'})).catch(() => {
      statusLine.textContent = 'The browser did not allow full screen here.';
    });
  }
  fullscreenButton.addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  // The engine says what each key press means. Keys stay the browser's
  // while the focus is in the message (to scroll and select while reading),
  // and Enter and Space work the button they are on.
  window.addEventListener('keydown', (event) => {
    if (!engine || event.isComposing) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target && messageSection.contains(target)) return;
    if ((event.key === 'Enter' || event.key === ' ') && target && target.closest('button, summary, a')) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                      (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0);
    const meaning = engine.ccall('leafshow_key_down', 'number', ['string', 'string', 'number'], [event.key, event.code, modifiers]);
    if (meaning & kTogglesFullscreen) {
      event.preventDefault();
      toggleFullscreen();
    } else if (state === 'playing' && show) {
      if (meaning & kShowKey) show.typeKey(engine._leafshow_pressed_key());
      if (meaning & kKeepFromBrowser) event.preventDefault();
    }
  });

  document.getElementById('to-message').addEventListener('click', () => {
    messageSection.open = true;
  });

  watchStageSize();
  if (address.problem) {
    showProblem(`This address cannot be played: ${address.problem}.`);
    setState('problem', 'Nothing to play.');
  }
  createLeafshow().then((module) => {
    engine = module;
    // The blanks that keep the title, the slogan and the message a screen
    // apart on the scroller part them into paragraphs here.
    for (const part of engine.UTF8ToString(engine._leafshow_message()).split(/ {4,}/)) {
      const paragraph = document.createElement('p');
      paragraph.textContent = part;
      messageText.append(paragraph);
    }
    if (address.problem) return;
    return makeLoop().then((loop) => {
      show = loop;
      begin();
    });
  }).catch((error) => {
    showProblem(`The show could not start: ${error.message || error}`);
    setState('problem', 'Nothing to play.');
  });
})();
