// The page's icons, for a home screen or an app list, drawn at build time
// from the show itself as the desktop's icon is: the first frame as the
// page's engine draws it (320x240, a 4:3 picture), the 240x240 square from
// its middle, which holds the whole leaf, enlarged or reduced
// nearest-neighbour, as 16-colour PNGs. The maskable one has the square in
// the middle 80 % on black, the part every mask keeps.
import vm from 'node:vm';
import zlib from 'node:zlib';

// The engine's first frame at scale 1: {width, height, rgba}. The loader
// is the one the page loads, run here with only what it needs of a
// browser.
async function firstFrame(loaderText, wasmBytes) {
  const context = vm.createContext({console, performance, WebAssembly});
  vm.runInContext(`${loaderText}\nthis.createEngine = createLeafshow;`, context);
  const engine = await context.createEngine({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmBytes, imports).then(({instance, module}) => receive(instance, module));
      return {};
    },
  });
  engine._leafshow_start(1, 1, 0);
  if (!engine._leafshow_advance() || engine._leafshow_last_frame() !== 1) throw new Error('the engine showed no first frame');
  engine._leafshow_draw(1, 0, 0, 1);
  const width = engine._leafshow_canvas_width(1, 0, 0), height = engine._leafshow_picture_height(1, 0);
  const at = engine._leafshow_pixels();
  return {width, height, rgba: Buffer.from(engine.HEAPU8.slice(at, at + width * height * 4))};
}

// side x side pixels: the middle square of the frame in the middle `inner`
// of them, nearest-neighbour, on black. Each pixel is the frame's RGBA.
function icon(frame, side, inner) {
  const square = frame.height, left = (frame.width - square) / 2, margin = Math.floor((side - inner) / 2);
  const rgba = Buffer.alloc(side * side * 4);
  for (let i = 3; i < rgba.length; i += 4) rgba[i] = 255;
  for (let y = 0; y < inner; ++y) {
    for (let x = 0; x < inner; ++x) {
      const from = (Math.floor((y * square) / inner) * frame.width + left + Math.floor((x * square) / inner)) * 4;
      frame.rgba.copy(rgba, ((margin + y) * side + margin + x) * 4, from, from + 4);
    }
  }
  return {width: side, height: side, rgba};
}

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An opaque picture of at most 16 colours as a 4-bit palette PNG.
function palettePng({width, height, rgba}) {
  const colours = new Map();
  const indexes = Buffer.alloc(width * height);
  for (let i = 0; i < indexes.length; ++i) {
    const colour = rgba.readUInt32BE(i * 4) >>> 8;
    if (!colours.has(colour)) colours.set(colour, colours.size);
    indexes[i] = colours.get(colour);
  }
  if (colours.size > 16) throw new Error(`an icon of ${colours.size} colours`);
  const stride = Math.ceil(width / 2);
  const rows = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows[y * (stride + 1) + 1 + (x >> 1)] |= indexes[y * width + x] << (x & 1 ? 0 : 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([4, 3, 0, 0, 0], 8);  // 4 bits, palette, no interlace
  const palette = Buffer.alloc(colours.size * 3);
  for (const [colour, index] of colours) palette.writeUIntBE(colour, index * 3, 3);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header), chunk('PLTE', palette),
                        chunk('IDAT', zlib.deflateSync(rows, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

// The icons by the names the manifest gives them, with their sizes and
// purposes: [{name, size, purpose, png}].
export async function pageIcons(loaderText, wasmBytes) {
  const frame = await firstFrame(loaderText, wasmBytes);
  return [
    {name: 'icon-192.png', size: 192, purpose: 'any', png: palettePng(icon(frame, 192, 192))},
    {name: 'icon-512.png', size: 512, purpose: 'any', png: palettePng(icon(frame, 512, 512))},
    {name: 'icon-maskable-512.png', size: 512, purpose: 'maskable', png: palettePng(icon(frame, 512, Math.round(512 * 0.8)))},
  ];
}
