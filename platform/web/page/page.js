// The page's half of the show. The engine, compiled to WebAssembly
// (leafshow.js), computes every frame and draws it with the rasterizer the
// window and the exports use; this script reads the address, places the
// canvas, passes key presses on, and steps the engine from the browser's
// event loop: a timer at each tick of the show's clock computes a frame,
// the next animation frame puts it on the canvas.
(() => {
  'use strict';

  const kLargestFrame = 2147483647;
  const kNativeWidth = 320;  // 40 cells of 8 pixels
  const kLargestScale = 8;
  // What leafshow_state says.
  const kPlaying = 0, kEndedByEsc = 1, kEndedAtLastFrame = 2, kFaulted = 3;
  // What leafshow_key_down says.
  const kKeepFromBrowser = 2, kTogglesFullscreen = 4;

  const body = document.body;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const problemBox = document.getElementById('problem');
  const playButton = document.getElementById('play');
  const fullscreenButton = document.getElementById('fullscreen');
  const statusLine = document.getElementById('status');
  const messageSection = document.getElementById('message');
  const messageText = document.getElementById('message-text');
  const context = canvas.getContext('2d', {alpha: false});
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
    const settings = {from: 1, to: 0, square: false};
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
      settings.square = ['', '1', 'true'].includes(square);
    }
    if (settings.to && settings.from > settings.to) {
      return {problem: `from ${settings.from} is after to ${settings.to}`};
    }
    return settings;
  }

  const address = readAddress(window.location.search);
  const square = !address.problem && address.square;

  let engine = null;     // the WebAssembly module, once loaded
  let state = 'loading'; // loading, problem, still, playing, paused, ended
  let timer = 0;
  let drawRequested = false;
  let blackScreen = false;  // Esc ended the show: the screen is left black
  let scale = 1;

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
    const [across, down] = square ? [8, 5] : [4, 3];
    const unit = Math.max(1, Math.floor(Math.min(deviceWidth / across, deviceHeight / down)));
    const width = across * unit, height = down * unit;
    const left = Math.max(0, Math.floor((deviceWidth - width) / 2));
    const top = Math.max(0, Math.floor((deviceHeight - height) / 2));
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.style.left = `${left / ratio}px`;
    canvas.style.top = `${top / ratio}px`;
    const fitting = Math.min(kLargestScale, Math.max(1, Math.floor(width / kNativeWidth)));
    if (fitting !== scale) {
      scale = fitting;
      requestDraw();
    }
    canvas.dataset.scale = String(scale);
  }

  function watchStageSize() {
    // The device pixel box is exact where the browser has it, but under an
    // emulated pixel ratio (a browser's device mode) it can disagree with
    // the ratio the page sees; then the CSS box times that ratio counts.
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

  function requestDraw() {
    if (drawRequested || !engine) return;
    drawRequested = true;
    requestAnimationFrame(draw);
  }

  // The engine draws display memory at the canvas's scale into its own
  // memory, which the canvas copies.
  function draw() {
    drawRequested = false;
    const squareFlag = square ? 1 : 0;
    const width = engine._leafshow_picture_width(scale, squareFlag);
    const height = engine._leafshow_picture_height(scale, squareFlag);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (blackScreen) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, width, height);
      return;
    }
    const pixels = engine._leafshow_picture(scale, squareFlag);
    context.putImageData(new ImageData(new Uint8ClampedArray(engine.HEAPU8.buffer, pixels, width * height * 4), width, height), 0, 0);
    if (!body.dataset.firstFrameMs) body.dataset.firstFrameMs = performance.now().toFixed(1);
  }

  function secondsOfDay() {
    const now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() + now.getMilliseconds() / 1000;
  }

  function newShow() {
    engine._leafshow_start(address.from, address.to, secondsOfDay());
    blackScreen = false;
    body.dataset.frame = '0';
  }

  // One call of the engine: a frame if one is due, then a timer for the
  // next tick. A hidden page computes nothing; when it is shown again the
  // show goes on with the next frame, as on a machine that was too busy.
  function advance() {
    timer = 0;
    if (state !== 'playing' || document.hidden) return;
    stepEngine();
    if (state !== 'playing') return;
    timer = setTimeout(advance, engine._leafshow_due_now() ? 0 : engine._leafshow_wait_millis());
  }

  function stepEngine() {
    let shown;
    try {
      shown = engine._leafshow_advance();
    } catch (error) {
      showProblem(`The show stopped: ${error}`);
      setState('problem', 'The show stopped.');
      return;
    }
    if (shown) {
      body.dataset.frame = String(engine._leafshow_last_frame());
      requestDraw();
    }
    const over = engine._leafshow_state();
    if (over !== kPlaying) showEnded(over);
  }

  function showEnded(how) {
    if (how === kEndedByEsc) {
      blackScreen = true;
      requestDraw();
      setState('ended', 'The show is over.');
    } else if (how === kEndedAtLastFrame) {
      setState('ended', `Stopped after frame ${engine._leafshow_last_frame()}, as the address asks.`);
    } else if (how === kFaulted) {
      showProblem(engine.UTF8ToString(engine._leafshow_fault_text()));
      setState('ended', 'A fault stopped the show.');
    }
  }

  const kPlayingHint = 'Esc ends the show. Full screen: double-click or Alt+Enter; there the browser takes the first Esc to leave full screen.';

  function play() {
    if (state === 'ended') newShow();
    setState('playing', kPlayingHint);
    if (!timer) advance();
  }

  function pause(text) {
    clearTimeout(timer);
    timer = 0;
    setState('paused', text);
  }

  playButton.addEventListener('click', () => {
    if (state === 'playing') pause('Paused.');
    else play();
  });

  // Visitors who ask for less motion get the first frame, still, until they
  // press Play.
  function begin() {
    newShow();
    if (!reducedMotion.matches) return play();
    setState('playing', '');
    stepEngine();
    if (state === 'playing') setState('still', 'Nothing moves until you press Play.');
    playButton.focus();
  }

  reducedMotion.addEventListener('change', () => {
    if (reducedMotion.matches && state === 'playing') pause('Paused, as you ask for less motion.');
  });

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      clearTimeout(timer);
      timer = 0;
    } else if (state === 'playing' && !timer) {
      advance();
    }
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

  // Every key press goes to the engine, which says what the show takes. Keys
  // stay the browser's while the focus is in the message (to scroll and
  // select while reading), and Enter and Space work the button they are on.
  window.addEventListener('keydown', (event) => {
    if (!engine || event.isComposing) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target && messageSection.contains(target)) return;
    if ((event.key === 'Enter' || event.key === ' ') && target && target.closest('button, summary, a')) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                      (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0);
    const playing = state === 'playing';
    const result = engine.ccall('leafshow_key_down', 'number', ['string', 'string', 'number', 'number'],
                                [event.key, event.code, modifiers, playing ? 1 : 0]);
    if (result & kTogglesFullscreen) {
      event.preventDefault();
      toggleFullscreen();
    } else if (playing && (result & kKeepFromBrowser)) {
      event.preventDefault();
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
    messageText.textContent = engine.UTF8ToString(engine._leafshow_message());
    if (!address.problem) begin();
  }, (error) => {
    showProblem(`The show could not start: ${error}`);
    setState('problem', 'Nothing to play.');
  });
})();
