// Puts the page together from its sources and what emscripten writes, at
// build time, into a folder of its own that is replaced whole:
//   index.html             the page;
//   leafshow.HASH.js       the engine's loader with the WebAssembly inside as
//                          base64, which the page loads and compiles once
//                          (from a web host or from disk alike), and the
//                          show's states (leafshowShowState), named as
//                          PageShowState in page_show.h names them;
//   show_worker.HASH.js    the worker's one file: the loader, the states, the
//                          show's loop and the worker's own part, but no
//                          WebAssembly, since the page hands the compiled
//                          engine over;
//   page.HASH.js, page.HASH.css, show_loop.HASH.js
//                          as they are, less the comments, which are for
//                          the sources' readers;
//   icon-*.HASH.png        the icons, drawn from the show (page_icons.mjs);
//   leafshow.webmanifest   what a browser needs to install the page as an app;
//   service_worker.js      what keeps the page's files for offline use, with
//                          the list of this build's files and their digests;
//   robots.txt             as it is.
// HASH is the start of the SHA-256 of the file's contents, so each build's
// files have names of their own and a host or a browser may keep them as
// long as it likes; only the page, its manifest, the service worker and
// robots.txt keep their names, which the page's address, the browser and
// crawlers know them by. Each script is checked: it must still compile, and
// every function of the engine it calls must be one the loader exports (the
// functions page_exports.cpp marks).
//   node page_bundle.mjs LOADER WASM PAGE_SOURCES OUT_FOLDER
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

import { pageIcons } from './page_icons.mjs';

const [loader, wasm, sources, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node page_bundle.mjs LOADER WASM PAGE_SOURCES OUT_FOLDER');
  process.exit(2);
}

const source = (name) => fs.readFileSync(path.join(sources, name), 'utf8');

// Whole-line comments and indentation go; the page's scripts keep no
// comment or template text that spans lines, so nothing else changes.
function scriptWithoutComments(name) {
  return source(name).split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('//')).join('\n') + '\n';
}

function styleWithoutComments(name) {
  const text = source(name).replace(/\/\*[^]*?\*\//g, '');
  return text.split('\n').map((line) => line.trim()).filter(Boolean).join('\n') + '\n';
}

const sha256 = (contents) => createHash('sha256').update(contents);

// PageShowState's names and numbers, as the engine reports them, for the
// scripts: {playing: 0, endedByEsc: 1, ...}.
function showStates() {
  const header = fs.readFileSync(new URL('page_show.h', import.meta.url), 'utf8');
  const body = /enum class PageShowState\s*{([^}]*)}/.exec(header);
  if (!body) throw new Error('page_show.h: no enum class PageShowState');
  const states = {};
  let next = 0;
  for (const entry of body[1].replace(/\/\/.*$/gm, '').split(',').map((part) => part.trim()).filter(Boolean)) {
    const [, name, value] = /^([A-Z]\w*)(?:\s*=\s*(\d+))?$/.exec(entry) || [];
    if (!name) throw new Error(`page_show.h: PageShowState's '${entry}' is not a name or a name = number`);
    next = value === undefined ? next : Number(value);
    states[name[0].toLowerCase() + name.slice(1)] = next++;
  }
  return `const leafshowShowState = Object.freeze(${JSON.stringify(states)});\n`;
}

// Where the name of a file stands in another, quoted, it must stand once.
function renamed(text, from, to) {
  let count = 0;
  const result = text.replace(/(['"])([^'"\s]+)\1/g, (quoted, quote, name) => {
    if (name !== from) return quoted;
    ++count;
    return `${quote}${to}${quote}`;
  });
  if (count !== 1) throw new Error(`'${from}' should be named once, not ${count} times`);
  return result;
}

const files = new Map();  // name in the page's folder: contents
function add(name, contents) {
  if (name.endsWith('.js')) new vm.Script(contents, {filename: name});
  files.set(name, contents);
  return name;
}
// Adds a file under a name made of its contents: base.HASH.extension.
function addNamed(name, contents) {
  const extension = path.extname(name);
  return add(`${name.slice(0, -extension.length)}.${sha256(contents).digest('hex').slice(0, 10)}${extension}`, contents);
}

const loaderText = fs.readFileSync(loader, 'utf8');
const wasmBytes = fs.readFileSync(wasm);

// The engine's functions a script calls (engine._leafshow_x() or
// ccall('leafshow_x', ...)) must be ones the loader exports, or the page
// would fail only when it calls them.
const exported = new Set([...loaderText.matchAll(/Module\["_(\w+)"\]\s*=/g)].map((match) => match[1]));
function callsExported(name, text) {
  for (const [, called] of text.matchAll(/\b_?(leafshow_\w+)\b(?=\s*\(|['"])/g)) {
    if (!exported.has(called)) throw new Error(`${name} calls ${called}, which the engine does not export`);
  }
  return text;
}
const script = (name) => callsExported(name, scriptWithoutComments(name));
callsExported('page_icons.mjs', fs.readFileSync(new URL('page_icons.mjs', import.meta.url), 'utf8'));

const states = showStates();
const names = {
  'leafshow.js': addNamed('leafshow.js', `${loaderText}\nvar leafshowEngineBase64 = '${wasmBytes.toString('base64')}';\n${states}`),
  'show_loop.js': addNamed('show_loop.js', script('show_loop.js')),
  'show_worker.js': addNamed('show_worker.js', [loaderText, states, script('timeline.js'), script('show_loop.js'), script('show_worker.js')].join('\n')),
  'page.css': addNamed('page.css', styleWithoutComments('page.css')),
};
let pageScript = `${script('timeline.js')}${script('page.js')}`;
for (const name of ['show_loop.js', 'show_worker.js']) pageScript = renamed(pageScript, name, names[name]);
names['page.js'] = addNamed('page.js', pageScript);

const manifest = JSON.parse(source('leafshow.webmanifest'));
manifest.icons = [];
for (const {name, size, purpose, png} of await pageIcons(loaderText, wasmBytes)) {
  names[name] = addNamed(name, png);
  manifest.icons.push({src: names[name], sizes: `${size}x${size}`, type: 'image/png', purpose});
}
add('leafshow.webmanifest', `${JSON.stringify(manifest, null, 2)}\n`);

let page = source('index.html');
for (const name of ['page.css', 'leafshow.js', 'page.js', 'icon-192.png']) page = renamed(page, name, names[name]);
add('index.html', page);
add('robots.txt', source('robots.txt'));

// What the service worker keeps: everything the page can load (the loop
// alone too, for a browser without the worker), not the icons, which only
// an installing browser asks for.
const kept = {'./': 'index.html', 'leafshow.webmanifest': 'leafshow.webmanifest'};
for (const name of ['leafshow.js', 'show_loop.js', 'show_worker.js', 'page.css', 'page.js']) kept[names[name]] = names[name];
const build = {files: {}};
for (const [name, file] of Object.entries(kept)) build.files[name] = sha256(files.get(file)).digest('base64');
build.id = sha256(JSON.stringify(build.files)).digest('hex').slice(0, 16);
add('service_worker.js', `const kBuild = ${JSON.stringify({id: build.id, files: build.files})};\n${scriptWithoutComments('service_worker.js')}`);

// The folder is written whole beside the old one, then takes its place.
const fresh = `${out}.new`, stale = `${out}.old`;
fs.rmSync(fresh, {recursive: true, force: true});
fs.rmSync(stale, {recursive: true, force: true});
fs.mkdirSync(fresh, {recursive: true});
for (const [name, contents] of files) fs.writeFileSync(path.join(fresh, name), contents);
if (fs.existsSync(out)) fs.renameSync(out, stale);
fs.renameSync(fresh, out);
fs.rmSync(stale, {recursive: true, force: true});
