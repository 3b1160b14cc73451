// Puts the page together from its sources and what emscripten writes, at
// build time:
//   leafshow.js      the engine's loader with the WebAssembly inside as
//                    base64, which the page loads and compiles once (from a
//                    web host or from disk alike);
//   show_worker.js   the worker's one file: the loader, the show's loop and
//                    the worker's own part, but no WebAssembly, since the
//                    page hands the compiled engine over;
//   index.html, page.css, page.js, show_loop.js as they are, less the
//                    comments, which are for the sources' readers.
// Each file is checked (a script must still compile), written whole under a
// temporary name and then renamed into place.
//   node page_bundle.mjs LOADER WASM PAGE_SOURCES OUT_FOLDER
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const [loader, wasm, sources, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node page_bundle.mjs LOADER WASM PAGE_SOURCES OUT_FOLDER');
  process.exit(2);
}

// Whole-line comments and indentation go; the page's scripts keep no
// comment or template text that spans lines, so nothing else changes.
function scriptWithoutComments(name) {
  const text = fs.readFileSync(path.join(sources, name), 'utf8');
  return text.split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('//')).join('\n') + '\n';
}

function styleWithoutComments(name) {
  const text = fs.readFileSync(path.join(sources, name), 'utf8').replace(/\/\*[^]*?\*\//g, '');
  return text.split('\n').map((line) => line.trim()).filter(Boolean).join('\n') + '\n';
}

const written = [];
function writeWhole(name, text) {
  if (name.endsWith('.js')) new vm.Script(text, {filename: name});
  const file = path.join(out, name);
  fs.writeFileSync(`${file}.new`, text);
  written.push([`${file}.new`, file]);
}

const loaderText = fs.readFileSync(loader, 'utf8');
const engine = fs.readFileSync(wasm).toString('base64');
fs.mkdirSync(out, {recursive: true});
writeWhole('index.html', fs.readFileSync(path.join(sources, 'index.html'), 'utf8'));
writeWhole('page.css', styleWithoutComments('page.css'));
writeWhole('page.js', scriptWithoutComments('page.js'));
writeWhole('show_loop.js', scriptWithoutComments('show_loop.js'));
writeWhole('leafshow.js', `${loaderText}\nvar leafshowEngineBase64 = '${engine}';\n`);
writeWhole('show_worker.js', [loaderText, scriptWithoutComments('show_loop.js'), scriptWithoutComments('show_worker.js')].join('\n'));
for (const [from, to] of written) fs.renameSync(from, to);
