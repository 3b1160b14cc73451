// The page's server serves the plain files of its folder and nothing else,
// whatever the name asked for or what lies in the folder, and keeps a
// record of the requests only for a test that asks, and only so much.
// node --test tests/web/ (scripts/test.sh runs it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from './page_server.mjs';

let scratch, server;
before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'leafshow-server-'));
  const page = path.join(scratch, 'page'), outside = path.join(scratch, 'outside');
  fs.mkdirSync(path.join(page, 'folder'), {recursive: true});
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(page, 'index.html'), 'the page');
  fs.writeFileSync(path.join(page, 'page.css'), 'the style');
  fs.writeFileSync(path.join(outside, 'secret'), 'not to be served');
  fs.symlinkSync(path.join(outside, 'secret'), path.join(page, 'secret'));
  fs.symlinkSync(outside, path.join(page, 'outside'));
  fs.symlinkSync('/', path.join(page, 'root'));
  fs.symlinkSync('page.css', path.join(page, 'style'));
  execFileSync('mkfifo', [path.join(page, 'fifo')]);
  server = await servePage(page);
});
after(async () => {
  await server.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// The status and body of a GET of a raw path, sent as it is written.
function get(rawPath) {
  return new Promise((resolve, reject) => {
    const request = http.request(server.url, {path: rawPath, timeout: 5000}, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({status: response.statusCode, body}));
    });
    request.on('timeout', () => request.destroy(new Error(`${rawPath}: no answer`)));
    request.on('error', reject);
    request.end();
  });
}

test('only the plain files whose real path is in the folder are served', async () => {
  const cases = [
    ['/', 200, 'the page'],
    ['/index.html?from=5', 200, 'the page'],
    ['/page.css', 200, 'the style'],
    ['/style', 200, 'the style'],           // a link to a file of the folder
    ['/secret', 404],                       // a link to a file outside
    ['/outside/secret', 404],               // through a link to a folder outside
    ['/root/etc/passwd', 404],
    ['/../outside/secret', 404],
    ['/%2e%2e/outside/secret', 404],
    ['/folder/..%2f..%2foutside%2fsecret', 404],
    ['/fifo', 404],                         // answered at once, not waited on
    ['/folder', 404],
    ['/folder/', 404],
    ['/nothing', 404],
    ['/index.html%00', 404],
    ['/%zz', 400],
  ];
  for (const [rawPath, status, body] of cases) {
    const answer = await get(rawPath);
    assert.equal(answer.status, status, rawPath);
    if (body) assert.equal(answer.body, body, rawPath);
    else assert.doesNotMatch(answer.body, /not to be served|root:/, rawPath);
  }
});

test('requests are recorded only while a record is asked for, and only so many', async () => {
  await get('/before');
  const record = server.record(3);
  const long = `/${'x'.repeat(8192)}`;
  for (const rawPath of ['/', long, '/page.css', '/later', '/last']) await get(rawPath);
  record.stop();
  await get('/after');
  assert.deepEqual(record.requests, ['/', long.slice(0, 2048), '/page.css']);
  assert.deepEqual(record.answers, [200, 404, 200]);
  assert.equal(record.lost, 2);
});
