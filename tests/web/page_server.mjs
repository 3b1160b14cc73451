// A static file server for the page on 127.0.0.1, for the tests, the
// benchmark and scripts/web.sh --serve. It serves one folder and nothing
// outside it, caches as static hosts commonly do (every file may be kept
// but is checked again before use: an unchanged one costs a 304 and no
// body, a rebuilt one is fetched afresh), and remembers every path asked
// for and how it was answered.
//   node tests/web/page_server.mjs FOLDER [PORT]   serves until stopped
import { createHash } from 'node:crypto';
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
};

// Resolves with {url, requests, answers, close}; url ends with '/';
// answers[i] is the status requests[i] got.
export async function servePage(folder, port = 0) {
  const root = path.resolve(folder);
  const requests = [];
  const answers = [];
  const server = http.createServer(async (request, response) => {
    requests.push(request.url);
    const reply = (status, headers, body) => {
      answers.push(status);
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
    if (file !== root && !file.startsWith(root + path.sep)) return reply(404, {}, 'not found\n');
    try {
      const body = await fs.readFile(file);
      const tag = `"${createHash('sha256').update(body).digest('base64url').slice(0, 27)}"`;
      const headers = {'content-type': kTypes[path.extname(file)] || 'application/octet-stream', etag: tag,
                       'x-content-type-options': 'nosniff'};
      const known = (request.headers['if-none-match'] || '').split(',').map((each) => each.trim());
      reply(known.includes(tag) ? 304 : 200, headers, body);
    } catch {
      reply(404, {'content-type': 'text/plain'}, 'not found\n');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    answers,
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
