// The page. The engine, compiled to WebAssembly (leafshow.js holds it),
// computes every frame and draws it as the window and the exports draw it;
// the show's loop (show_loop.js) steps it on the show's clock. The page
// compiles the engine once and hands the compiled module to a worker
// (show_worker.js) that runs the loop and draws into the canvas itself, so
// this thread only reads the address, places the canvas, passes key presses
// on and follows the visitor's wishes, the timeline's among them; where no
// such worker can run (a page opened from disk, an older browser) the loop
// runs here instead. The build puts the timeline (timeline.js) in front of
// this; the show's states (leafshowShowState) come with the engine, named as
// the engine names them.
(() => {
  'use strict';

  const kLargestFrame = 2147483647;
  const kNativeWidth = 320;  // 40 cells of 8 pixels
  const kLargestScale = 8;
  const kTicksPerSecond = 1193182 / 65536;
  // What leafshow_key_down says.
  const kShowKey = 1, kKeepFromBrowser = 2, kTogglesFullscreen = 4;
  // How far the timeline's keys move, in seconds.
  const kArrowSeconds = 1, kPageSeconds = 30;
  const grouped = new Intl.NumberFormat('en');

  const body = document.body;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const problemBox = document.getElementById('problem');
  const timelineBox = document.getElementById('timeline');
  const timelineCanvas = document.getElementById('timeline-picture');
  const slider = document.getElementById('position');
  const readout = document.getElementById('position-text');
  const playButton = document.getElementById('play');
  const fullscreenButton = document.getElementById('fullscreen');
  const linkButton = document.getElementById('link');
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
  if (address.squarePixels) document.documentElement.classList.add('square');

  let engine = null;     // this page's instance: keys, the message, its length
  let show = null;       // the loop's controls, in the worker or here
  let state = 'loading'; // loading, problem, still, playing, paused, ended
  let scale = 1;
  let framesSeen = 0;
  let frameShown = 0;    // the frame on the screen, 0 before the first
  let messageFrames = Number(slider.getAttribute('aria-valuemax'));
  let timelineEnabled = false;
  let dragging = false;
  let frameWanted = [];  // what waits to learn the frame on the screen
  let seekWanted = 0;    // a frame the timeline asked for, not yet sent

  // The status line is one line, always: what it says is cut short rather
  // than take another line from the picture, and a link offered in it (to
  // copy by hand) takes the rest of the line.
  function tell(text, link) {
    const words = document.createElement('span');
    words.textContent = text;
    statusLine.replaceChildren(words);
    if (!link) return;
    const anchor = document.createElement('a');
    anchor.href = link;
    anchor.textContent = link;
    anchor.className = 'link-offered';
    statusLine.append(anchor);
  }

  function setState(next, text) {
    state = next;
    body.dataset.state = next;
    tell(text);
    const ready = ['still', 'playing', 'paused', 'ended'].includes(next);
    playButton.disabled = linkButton.disabled = !ready;
    enableTimeline(ready);
    playButton.textContent = next === 'playing' ? 'Pause' : next === 'ended' ? 'Play again' : 'Play';
  }

  function showProblem(text) {
    problemBox.textContent = text;
    problemBox.hidden = false;
  }

  // The largest picture of the show's shape (4:3, or 8:5 with square
  // pixels) that fits the stage, on whole device pixels, centred on black
  // (where the style sheet has already put it, give or take a pixel). The
  // picture is drawn at the largest whole scale that fits, so a picture
  // that fits exactly is shown pixel for pixel, and any other is enlarged a
  // little by the browser, nearest-neighbour. (The canvas holds one pixel
  // across for each of the font's, which the browser repeats: see the loop.)
  function fitCanvas(deviceWidth, deviceHeight, exactWidth = deviceWidth, exactHeight = deviceHeight) {
    const ratio = window.devicePixelRatio || 1;
    const [across, down] = address.squarePixels ? [8, 5] : [4, 3];
    const unit = Math.max(1, Math.floor(Math.min(deviceWidth / across, deviceHeight / down)));
    const width = across * unit, height = down * unit;
    // Whole device pixels from the stage's edge, as near the middle as they go.
    const offset = (exact, size) => Math.max(0, Math.min(Math.round((exact - size) / 2), Math.floor(exact - size)));
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.style.left = `${offset(exactWidth, width) / ratio}px`;
    canvas.style.top = `${offset(exactHeight, height) / ratio}px`;
    canvas.classList.add('placed');
    scale = Math.min(kLargestScale, Math.max(1, Math.floor(width / kNativeWidth)));
    canvas.dataset.scale = String(scale);
    if (show) show.setScale(scale);
  }

  // The device pixel box is exact where the browser has it, but under an
  // emulated pixel ratio (a browser's device mode) it can disagree with the
  // ratio the page sees; then the CSS box times that ratio counts. The stage
  // may begin part of the way into a device pixel, below the title, so the
  // picture takes no more than the whole pixels of its CSS box, give or take
  // what a layout engine rounds its sizes to (Firefox lays out in sixtieths
  // of a pixel, Chromium in sixty-fourths, so a box of 960 can measure
  // 959.983): a fiftieth of a CSS pixel, which no screen shows.
  function watchStageSize() {
    const fromEntry = (entry) => {
      const ratio = window.devicePixelRatio || 1;
      const exactWidth = entry.contentRect.width * ratio, exactHeight = entry.contentRect.height * ratio;
      const slack = ratio / 50;
      const width = Math.floor(exactWidth + slack), height = Math.floor(exactHeight + slack);
      const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (device && Math.abs(device.inlineSize - width) <= 2 && Math.abs(device.blockSize - height) <= 2) {
        return fitCanvas(Math.min(width, device.inlineSize), Math.min(height, device.blockSize), exactWidth, exactHeight);
      }
      fitCanvas(width, height, exactWidth, exactHeight);
    };
    const observer = new ResizeObserver((entries) => fromEntry(entries[entries.length - 1]));
    try {
      observer.observe(stage, {box: 'device-pixel-content-box'});
    } catch {
      observer.observe(stage);
    }
  }

  // The timeline: frames 1 to the one where the message comes to rest, read
  // out as the time into the show and the frame. While the show plays it
  // is brought up to date as the loop tells, every second of the show, and
  // at once when the show stops, ends or is moved. Its picture is drawn by
  // whoever plays the show (timeline.js); here it is an ARIA slider, whose
  // value changes cost the page nothing (no style rule may depend on them),
  // and a box holding the shape of its words, digits as noughts, which
  // changes only when their length does, so the box keeps their room and
  // the page lays out again a few times a show, not every second.
  let readoutShape = readout.textContent;
  function showPosition(frame) {
    const text = leafshowTimeline.text(frame, messageFrames);
    slider.setAttribute('aria-valuenow', String(Math.min(frame, messageFrames)));
    slider.setAttribute('aria-valuetext', text);
    const shape = text.replace(/[0-9]/g, '0');
    if (shape !== readoutShape) readout.textContent = readoutShape = shape;
  }

  function enableTimeline(enabled) {
    if (enabled === timelineEnabled) return;
    timelineEnabled = enabled;
    slider.setAttribute('aria-disabled', String(!enabled));
    if (enabled) slider.tabIndex = 0;
    else slider.removeAttribute('tabindex');
  }

  // Where the timeline's parts are, in CSS pixels from the canvas's corner,
  // with the device pixels of the canvas and the looks the style sheet gives
  // them, for the one who draws it; measured again whenever a part's size
  // changes (a new layout, the words' new length, a zoom).
  let timelineLayout = null;
  let timelineOwner = null;  // the view that draws it: the worker's (by message) or this page's
  function measureTimeline(device) {
    const ratio = window.devicePixelRatio || 1;
    const box = timelineCanvas.getBoundingClientRect();
    const at = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left - box.left, top: r.top - box.top, width: r.width, height: r.height};
    };
    const words = getComputedStyle(readout), looks = getComputedStyle(timelineBox);
    const lineHeight = parseFloat(words.lineHeight);
    const lines = words.whiteSpace === 'nowrap' || !lineHeight ? 1 : Math.max(1, Math.round(readout.clientHeight / lineHeight));
    const colour = (name) => looks.getPropertyValue(name).trim();
    // The device pixel box where the browser's agrees with the ratio the
    // page sees (an emulated one, as in a browser's device mode, may not).
    let width = Math.round(box.width * ratio), height = Math.round(box.height * ratio);
    if (device && Math.abs(device.inlineSize - width) <= 2 && Math.abs(device.blockSize - height) <= 2) {
      [width, height] = [device.inlineSize, device.blockSize];
    }
    return {
      ratio,
      width,
      height,
      track: at(slider),
      words: {...at(readout), lines},
      font: `${words.fontStyle} ${words.fontWeight} ${words.fontSize} ${words.fontFamily}`,
      colours: {background: looks.backgroundColor, words: looks.color, played: colour('--timeline-played'),
                rest: colour('--timeline-rest'), disabled: colour('--timeline-disabled')},
    };
  }
  function watchTimelineSize() {
    let device = null;  // the canvas's size in device pixels, where the browser says
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        if (entry.target === timelineCanvas && entry.devicePixelContentBoxSize) device = entry.devicePixelContentBoxSize[0];
      }
      timelineLayout = measureTimeline(device);
      if (timelineOwner) timelineOwner.layOut(timelineLayout);
    });
    try {
      observer.observe(timelineCanvas, {box: 'device-pixel-content-box'});
    } catch {
      observer.observe(timelineCanvas);
    }
    observer.observe(slider);
    observer.observe(readout);
  }

  // The page draws the timeline itself where no show plays it: greyed, at
  // the start, when the address cannot be played or the show cannot start
  // (if the worker has not taken the canvas).
  function drawTimelineHere() {
    if (timelineOwner) return timelineOwner;
    try {
      timelineOwner = leafshowTimeline.view(timelineCanvas, messageFrames);
    } catch {
      return null;
    }
    if (timelineLayout) timelineOwner.layOut(timelineLayout);
    return timelineOwner;
  }

  // Moving the timeline plays on from there (or shows that frame still,
  // when nothing plays); a drag asks at most once an animation frame.
  function seekTo(frame) {
    seekWanted = Math.max(1, Math.min(messageFrames, frame));
    showPosition(seekWanted);
    requestAnimationFrame(() => {
      if (!seekWanted || !show) return;
      const frameAsked = seekWanted;
      seekWanted = 0;
      show.seek(frameAsked);
      if (state === 'ended') setState('paused', 'Paused. Play goes on from here.');
    });
  }

  // A press on the track goes there, and a drag follows the pointer (held
  // by the slider until it is let go, wherever it goes).
  const trackFrameAt = (event) => {
    const r = slider.getBoundingClientRect();
    const fraction = leafshowTimeline.fractionAt({left: r.left, top: r.top, width: r.width, height: r.height}, event.clientX);
    return 1 + Math.round(fraction * (messageFrames - 1));
  };
  slider.addEventListener('pointerdown', (event) => {
    if (!timelineEnabled || !event.isPrimary || event.button !== 0) return;
    event.preventDefault();
    slider.focus({preventScroll: true});
    slider.setPointerCapture(event.pointerId);
    dragging = true;
    seekTo(trackFrameAt(event));
  });
  slider.addEventListener('pointermove', (event) => {
    if (dragging && event.isPrimary) seekTo(trackFrameAt(event));
  });
  const endDrag = () => {
    dragging = false;
  };
  slider.addEventListener('pointerup', endDrag);
  slider.addEventListener('pointercancel', endDrag);
  slider.addEventListener('lostpointercapture', endDrag);

  // Arrow keys move the timeline a second, Page Up and Page Down half a
  // minute, Home and End to its ends. Returns true when the key was one of
  // these.
  function timelineKey(event) {
    if (!timelineEnabled || event.altKey || event.ctrlKey || event.metaKey) return false;
    const from = seekWanted || Math.min(frameShown || 1, messageFrames);
    const moves = {ArrowRight: kArrowSeconds, ArrowUp: kArrowSeconds, ArrowLeft: -kArrowSeconds, ArrowDown: -kArrowSeconds,
                   PageUp: kPageSeconds, PageDown: -kPageSeconds};
    let to;
    if (event.key === 'Home') to = 1;
    else if (event.key === 'End') to = messageFrames;
    else if (event.key in moves) to = from + Math.round(moves[event.key] * kTicksPerSecond);
    else return false;
    event.preventDefault();
    seekTo(to);
    return true;
  }

  // The address of the frame on the screen: this page's, with from set to
  // it (and to left out once the frame is past it).
  function linkToFrame(frame) {
    const url = new URL(window.location.href);
    url.hash = '';
    url.searchParams.set('from', String(frame));
    if (address.to && frame > address.to) url.searchParams.delete('to');
    return url.href;
  }

  // The frame on the screen, once the loop has said (while the show plays,
  // the page hears of it only once a second).
  function frameNow() {
    return new Promise((resolve) => {
      frameWanted.push(resolve);
      show.where();
    });
  }

  linkButton.addEventListener('click', () => frameNow().then(copyLink));
  function copyLink(frame) {
    const url = linkToFrame(frame);
    body.dataset.link = url;
    const offer = () => tell(`Frame ${grouped.format(frame)}:`, url);
    if (!navigator.clipboard || !navigator.clipboard.writeText) return offer();
    navigator.clipboard.writeText(url).then(() => tell(`The link to frame ${grouped.format(frame)} is copied.`), offer);
  }

  // What the loop reports, from the worker or from here.
  function onReport(report) {
    if (report.type === 'frame') {
      ++framesSeen;
      frameShown = report.frame;
      body.dataset.frame = String(report.frame);
      showPosition(report.frame);
      for (const resolve of frameWanted.splice(0)) resolve(report.frame);
    } else if (report.type === 'drawn') {
      canvas.dataset.picture = `${report.width}x${report.height}`;
      if (framesSeen && !body.dataset.firstFrameMs) body.dataset.firstFrameMs = (report.at - performance.timeOrigin).toFixed(1);
    } else if (report.type === 'ended') {
      showEnded(report);
    }
  }

  function showEnded({how, frame, fault}) {
    frameShown = frame;
    body.dataset.frame = String(frame);
    showPosition(frame);
    for (const resolve of frameWanted.splice(0)) resolve(frame);
    if (how === leafshowShowState.endedByEsc) {
      setState('ended', 'The show is over.');
    } else if (how === leafshowShowState.endedAtLastFrame) {
      setState('ended', `Ended at frame ${grouped.format(frame)}, as asked.`);
    } else if (how === leafshowShowState.faulted) {
      showProblem(fault);
      setState('ended', 'A fault stopped the show.');
    }
  }

  // The engine, compiled once from the bytes leafshow.js holds; each
  // instance of it (this page's, the worker's) is made from that module.
  function compileEngine() {
    const text = atob(leafshowEngineBase64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return WebAssembly.compile(bytes);
  }

  function instantiate(compiled) {
    return createLeafshow({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
    });
  }

  function loadScript(source) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = source;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${source} did not load`));
      document.head.append(script);
    });
  }

  function loopHere(engineReady) {
    return Promise.all([engineReady, loadScript('show_loop.js')]).then(([module]) => {
      const timeline = drawTimelineHere();
      return leafshowLoop(module, canvas, onReport, timeline || {draw() {}});
    });
  }

  // The worker is started at once, to load while the engine compiles; it
  // gets the canvas only once its engine is ready, so a worker that cannot
  // start leaves the canvas to the page.
  const workerCanDraw = window.location.protocol !== 'file:' && typeof Worker === 'function' &&
                        typeof canvas.transferControlToOffscreen === 'function';
  let worker = null;
  if (workerCanDraw && !address.problem) {
    try {
      worker = new Worker('show_worker.js');
    } catch {
      worker = null;
    }
  }

  function loopInWorker(compiled) {
    return new Promise((resolve, reject) => {
      worker.onerror = (event) => {
        event.preventDefault();
        reject(new Error(event.message || 'the worker did not start'));
      };
      worker.onmessage = (event) => {
        if (event.data.type === 'failed') return reject(new Error(event.data.message));
        if (event.data.type !== 'ready') return;
        const offscreen = canvas.transferControlToOffscreen();
        const timeline = timelineCanvas.transferControlToOffscreen();
        worker.postMessage({type: 'canvas', canvas: offscreen, timeline, layout: timelineLayout}, [offscreen, timeline]);
        timelineOwner = {layOut: (layout) => worker.postMessage({type: 'timeline', layout})};
        worker.onmessage = (report) => onReport(report.data);
        worker.onerror = (error) => {
          showProblem(`The show stopped: ${error.message}`);
          setState('problem', 'The show stopped.');
        };
        const send = (message) => worker.postMessage(message);
        resolve({
          start: (settings) => send({type: 'start', settings}),
          step: () => send({type: 'step'}),
          seek: (frame) => send({type: 'seek', frame}),
          run: () => send({type: 'run'}),
          stop: () => send({type: 'stop'}),
          where: () => send({type: 'where'}),
          typeKey: (packed) => send({type: 'key', packed}),
          setScale: (next) => send({type: 'scale', scale: next}),
        });
      };
      worker.postMessage({engine: compiled});
    });
  }

  function makeLoop(compiled, engineReady) {
    if (!worker) return loopHere(engineReady);
    return loopInWorker(compiled).catch(() => {
      worker.terminate();
      return loopHere(engineReady);
    });
  }

  function newShow() {
    framesSeen = 0;
    body.dataset.frame = '0';
    show.start({from: address.from, to: address.to, squarePixels: address.squarePixels});
  }

  function play() {
    if (state === 'ended') newShow();
    setState('playing', 'Playing.');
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
    Promise.resolve(request.call(stage, {navigationUI: 'hide'})).catch(() => tell('Full screen was refused.'));
  }
  // The button waits, disabled, for a script that can work it.
  fullscreenButton.disabled = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  fullscreenButton.addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  // The engine says what each key press means. Keys stay the browser's
  // while the focus is in the message (to scroll and select while reading),
  // the timeline takes its own keys while it has the focus, and Enter and
  // Space work the button they are on; the show takes every other key.
  window.addEventListener('keydown', (event) => {
    if (!engine || event.isComposing) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target && messageSection.contains(target)) return;
    if (target === slider && timelineKey(event)) return;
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

  // Once the page has all it loads, its service worker keeps those files
  // (from the browser's cache, not fetched again), so that it plays offline
  // next time. Browsers run one only for a secure page (https, or this
  // machine), never one opened from disk.
  function keepForOffline() {
    if (window.location.protocol === 'file:' || !window.isSecureContext || !('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('service_worker.js').catch(() => {});
  }

  // The manifest that makes the page an app to install; not from disk,
  // where a browser may not read it.
  if (window.location.protocol !== 'file:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'leafshow.webmanifest';
    document.head.append(manifest);
  }

  watchStageSize();
  watchTimelineSize();
  if (address.problem) {
    showProblem(`This address cannot be played: ${address.problem}.`);
    setState('problem', 'Nothing to play.');
  }
  // The worker gets the compiled engine as soon as there is one, while this
  // page makes its own instance of it.
  const compiled = compileEngine();
  const engineReady = compiled.then(instantiate).then((module) => {
    engine = module;
    messageFrames = engine._leafshow_message_frames();
    slider.setAttribute('aria-valuemax', String(messageFrames));
    showPosition(address.problem ? 1 : address.from);
    if (address.problem) drawTimelineHere()?.draw(1, false);
    // The blanks that keep the title, the slogan and the message a screen
    // apart on the scroller part them into paragraphs here.
    for (const part of engine.UTF8ToString(engine._leafshow_message()).split(/ {4,}/)) {
      const paragraph = document.createElement('p');
      paragraph.textContent = part;
      messageText.append(paragraph);
    }
    return module;
  });
  const loopReady = address.problem ? engineReady.then(() => null) : compiled.then((module) => makeLoop(module, engineReady));
  Promise.all([engineReady, loopReady]).then(([, loop]) => {
    if (!loop) return;
    show = loop;
    begin();
  }).catch((error) => {
    showProblem(`The show could not start: ${error.message || error}`);
    setState('problem', 'Nothing to play.');
    drawTimelineHere()?.draw(1, false);
  }).finally(keepForOffline);
})();
