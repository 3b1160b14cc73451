// The timeline's words and its picture, shared by the page and the worker
// that plays the show. The page lays the timeline out (an ARIA slider for
// the pointer, the keys and screen readers, and a box for its words) and
// measures it; its picture (the track, the part played, the thumb and the
// words) is drawn into a canvas of its own by whoever plays the show, so
// following the show costs the page's thread no layout, paint or raster,
// only that canvas's new picture.
//
// leafshowTimeline.text(frame, messageFrames)   the words for a frame
// leafshowTimeline.fractionAt(track, x)         how far along the track x is (0 to 1)
// leafshowTimeline.view(canvas, messageFrames)  draws into the canvas (or OffscreenCanvas):
//   layOut(layout)          where things are, as the page measured them (see the page's measureTimeline)
//   draw(frame, enabled)    the timeline at a frame; enabled false greys it
//   drawn                   {frame, text} last drawn, for the tests
'use strict';

// eslint-disable-next-line no-unused-vars
const leafshowTimeline = (() => {
  const kTicksPerSecond = 1193182 / 65536;
  const kThumbRadius = 8;  // CSS pixels, as a browser's own slider
  const kTrackHeight = 4;

  const grouped = new Intl.NumberFormat('en');
  function clockText(seconds) {
    const whole = Math.floor(seconds);
    const [hours, minutes, secs] = [Math.floor(whole / 3600), Math.floor(whole / 60) % 60, whole % 60];
    const two = (n) => String(n).padStart(2, '0');
    return hours ? `${hours}:${two(minutes)}:${two(secs)}` : `${minutes}:${two(secs)}`;
  }
  const secondsAt = (frame) => (frame - 1) / kTicksPerSecond;

  // The time into the show and the frame; past the message, that it rests.
  function text(frame, messageFrames) {
    const at = clockText(secondsAt(frame));
    if (frame > messageFrames) return `${at}, the message at rest, frame ${grouped.format(frame)}`;
    return `${at} of ${clockText(secondsAt(messageFrames))}, frame ${grouped.format(frame)}`;
  }

  // The thumb's centre runs from one end of the track to the other, a
  // thumb's radius in from its edges, so the thumb never leaves the box.
  function thumbRadius(track) {
    return Math.max(1, Math.min(kThumbRadius, track.height / 2 - 1, track.width / 4));
  }
  function fractionAt(track, x) {
    const radius = thumbRadius(track);
    return Math.max(0, Math.min(1, (x - track.left - radius) / Math.max(1, track.width - 2 * radius)));
  }

  // The words' lines, broken at spaces as the page's box would break them,
  // no more lines than the box has: what does not fit the last is cut with
  // an ellipsis. A line a little too wide (the canvas's digits are not the
  // page's tabular ones) is drawn narrower rather than cut.
  function linesOf(context, words, width, lines) {
    const slack = (line) => context.measureText(line).width <= width * 1.04;
    const parts = words.split(' ');
    const result = [];
    while (parts.length && result.length < lines - 1) {
      let count = parts.length;
      while (count > 1 && !slack(parts.slice(0, count).join(' '))) --count;
      result.push(parts.splice(0, count).join(' '));
    }
    let last = parts.join(' ');
    if (last && !slack(last)) {
      while (last.length > 1 && !slack(`${last}…`)) last = last.slice(0, -1).trimEnd();
      last += '…';
    }
    if (last) result.push(last);
    return result;
  }

  function view(canvas, messageFrames) {
    const context = canvas.getContext('2d', {alpha: false});
    let layout = null;
    let frame = 1;
    let enabled = true;
    const drawn = {frame: 0, text: ''};

    function paint() {
      if (!layout) return;
      const {ratio, width, height, track, words, font, colours} = layout;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.fillStyle = colours.background;
      context.fillRect(0, 0, width, height);
      context.setTransform(ratio, 0, 0, ratio, 0, 0);

      const radius = thumbRadius(track);
      const from = track.left + radius, to = track.left + track.width - radius;
      const fraction = (Math.min(frame, messageFrames) - 1) / Math.max(1, messageFrames - 1);
      const x = from + fraction * (to - from);
      // The bar on whole device pixels, so it stays sharp.
      const barHeight = Math.max(1, Math.round(kTrackHeight * ratio)) / ratio;
      const barTop = Math.round((track.top + (track.height - barHeight) / 2) * ratio) / ratio;
      context.fillStyle = enabled ? colours.rest : colours.disabled;
      context.fillRect(from, barTop, to - from, barHeight);
      context.fillStyle = enabled ? colours.played : colours.disabled;
      context.fillRect(from, barTop, x - from, barHeight);
      context.beginPath();
      context.arc(x, barTop + barHeight / 2, radius, 0, 2 * Math.PI);
      context.fill();

      const said = text(frame, messageFrames);
      context.font = font;
      context.textBaseline = 'middle';
      context.fillStyle = enabled ? colours.words : colours.disabled;
      const lines = linesOf(context, said, words.width, words.lines);
      const lineHeight = words.height / words.lines;
      lines.forEach((line, i) => context.fillText(line, words.left, words.top + (i + 0.5) * lineHeight, words.width));
      drawn.frame = frame;
      drawn.text = said;
    }

    return {
      layOut(next) {
        layout = next;
        paint();
      },
      draw(next, isEnabled = true) {
        frame = next;
        enabled = isEnabled;
        paint();
      },
      drawn,
    };
  }

  return {text, fractionAt, view};
})();
