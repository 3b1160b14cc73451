// A static file server for the page on 127.0.0.1, for the tests, the
// benchmark and scripts/web.sh --serve. It serves the files of one folder
// and nothing else: a name that leads out of it (a symbolic link, ..) or to
// anything but a plain file is not found. It caches as static hosts
// commonly do (every file may be kept but is checked again before use: an
// unchanged one costs a 304 and no body, a rebuilt one is fetched afresh).
// It keeps no record of what it was asked, unless a test asks for one.
//   node tests/web/page_server.mjs FOLDER [PORT]   serves until stopped
import { createHash } from 'node:crypto';
import { constants } from 'node:fs';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// A record keeps this many requests at most, each address cut to this
// length; what it cannot keep, it counts.
const kKeptRequests = 10000;
const kKeptAddress = 2048;

const isInside = (root, file) => file === root || file.startsWith(root + path.sep);

// The contents of the plain file that the name leads to, if its real path
// lies inside the folder, else null. The file is opened first and its path
// read back from what was opened (Linux's /proc/self/fd), so a link swapped
// in meanwhile cannot lead out of the folder; without /proc the path is
// resolved before it is opened. Opening never waits (a FIFO, a device).
async function readInside(root, name) {
  let handle;
  try {
    if (!isInside(root, await fs.realpath(name))) return null;
    handle = await fs.open(name, constants.O_RDONLY | constants.O_NONBLOCK);
    const opened = await fs.readlink(`/proc/self/fd/${handle.fd}`).catch(() => null);
    if (opened !== null && !isInside(root, opened)) return null;
    if (!(await handle.stat()).isFile()) return null;
    return await handle.readFile();
  } catch {
    return null;
  } finally {
    await handle?.close();
  }
}

// Resolves with {url, record, close}; url ends with '/'. record(limit)
// starts a record of the requests from then on, of at most limit of them:
// {requests, answers, lost, stop()}, answers[i] being the status
// requests[i] got, lost how many came once it was full.
export async function servePage(folder, port = 0) {
  const root = await fs.realpath(path.resolve(folder));
  const records = new Set();
  const server = http.createServer(async (request, response) => {
    const reply = (status, headers, body) => {
      for (const record of records) {
        if (record.requests.length < record.limit) {
          record.requests.push(request.url.slice(0, kKeptAddress));
          record.answers.push(status);
        } else {
          ++record.lost;
        }
      }
      response.writeHead(status, {'cache-control': status === 200 || status === 304 ? 'no-cache' : 'no-store', ...headers});
      response.end(request.method === 'HEAD' || status === 304 ? undefined : body);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return reply(405, {allow: 'GET, HEAD'}, '');
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://page/').pathname);
    } catch {
      return reply(400, {}, 'bad path\n');
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, name);
    const body = isInside(root, file) ? await readInside(root, file) : null;
    if (body === null) return reply(404, {'content-type': 'text/plain'}, 'not found\n');
    const tag = `"${createHash('sha256').update(body).digest('base64url').slice(0, 27)}"`;
    const headers = {'content-type': kTypes[path.extname(file)] || 'application/octet-stream', etag: tag,
                     'x-content-type-options': 'nosniff'};
    const known = (request.headers['if-none-match'] || '').split(',').map((each) => each.trim());
    reply(known.includes(tag) ? 304 : 200, headers, body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    record(limit = kKeptRequests) {
      const record = {requests: [], answers: [], lost: 0, limit: Math.min(limit, kKeptRequests), stop: () => records.delete(record)};
      records.add(record);
      return record;
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error('usage: node tests/web/page_server.mjs FOLDER [PORT]');
    process.exit(2);
  }
  try {
    await fs.access(path.join(folder, 'index.html'));
    const served = await servePage(folder, Number(port || 0));
    console.log(`The page is at ${served.url} (Ctrl+C stops the server)`);
  } catch (error) {
    console.error(`page_server: ${error.message}`);
    process.exit(1);
  }
}
