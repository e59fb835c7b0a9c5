// The site's own server: gzip for a client that takes it, 304 for a tag it already has, a new
// tag for a new file, and scripts/run-web's check of its port before it builds anything.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import { acceptsGzip, serveSite } from '../../web/tools/site-server.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const site = mkdtempSync(join(tmpdir(), 'vigenere-server-'));
const kScript = 'console.log("the page");\n'.repeat(50);
let server;
let port;
before(async () => {
  writeFileSync(join(site, 'page.js'), kScript);
  writeFileSync(join(site, 'icon.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]));
  server = await serveSite(site);
  port = server.address().port;
});
after(() => {
  server.close();
  rmSync(site, { recursive: true, force: true });
});

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    request({ host: '127.0.0.1', port, path, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({
        headers: response.headers, status: response.statusCode, body: Buffer.concat(chunks),
      }));
    }).on('error', reject).end();
  });
}

test('a text file goes gzip-compressed to a client that takes gzip, and plain to others',
     async () => {
  const compressed = await get('/page.js', { 'Accept-Encoding': 'br, gzip' });
  assert.equal(compressed.status, 200);
  assert.equal(compressed.headers['content-encoding'], 'gzip');
  assert.equal(compressed.headers['content-type'], 'text/javascript; charset=utf-8');
  assert.ok(compressed.body.length < kScript.length / 4);
  assert.equal(gunzipSync(compressed.body).toString(), kScript);
  for (const accept of [undefined, 'identity', 'gzip;q=0, br']) {
    const plain = await get('/page.js', accept ? { 'Accept-Encoding': accept } : {});
    assert.equal(plain.headers['content-encoding'], undefined, String(accept));
    assert.equal(plain.body.toString(), kScript);
  }
  // The icon is compressed already.
  const icon = await get('/icon.png', { 'Accept-Encoding': 'gzip' });
  assert.equal(icon.headers['content-encoding'], undefined);
  assert.equal(icon.body.length, 7);
});

test('Accept-Encoding read as written: gzip among others, with weights, or any', () => {
  const cases = [['gzip', true], ['deflate, gzip;q=0.5', true], ['*', true], ['GZIP', true],
                 ['gzip;q=0', false], ['br', false], ['', false], [undefined, false]];
  for (const [header, expected] of cases) assert.equal(acceptsGzip(header), expected, header);
});

test('a repeat request with the tag it has is answered 304 with no body; a new file has a ' +
     'new tag', async () => {
  const first = await get('/page.js', { 'Accept-Encoding': 'gzip' });
  const tag = first.headers.etag;
  assert.match(tag, /^"[A-Za-z0-9_-]+"$/);
  const repeat = await get('/page.js', { 'Accept-Encoding': 'gzip', 'If-None-Match': tag });
  assert.equal(repeat.status, 304);
  assert.equal(repeat.body.length, 0);
  assert.equal(repeat.headers.etag, tag);
  // A new build's file: the old tag no longer matches.
  writeFileSync(join(site, 'page.js'), kScript + '// new\n');
  const changed = await get('/page.js', { 'If-None-Match': tag });
  assert.equal(changed.status, 200);
  assert.notEqual(changed.headers.etag, tag);
  assert.equal(changed.body.toString(), kScript + '// new\n');
  assert.equal((await get('/nothing.js')).status, 404);
  assert.equal((await get('/sub/page.js')).status, 404);
});

test('run-web with a port that is taken says so in one line and exits with 1, before building',
     () => {
  const run = spawnSync(join(root, 'scripts/run-web'), [String(port)], {
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000,
  });
  assert.equal(run.status, 1);
  assert.equal(run.stdout, '');
  const lines = run.stderr.split('\n').filter((line) => line !== '');
  assert.equal(lines.length, 1, run.stderr);
  assert.match(lines[0], new RegExp(`port ${port} .*taken.*scripts/run-web PORT`));
  const bad = spawnSync(join(root, 'scripts/run-web'), ['eighty'], { encoding: 'utf8' });
  assert.equal(bad.status, 1);
  assert.equal(bad.stdout, '');
  assert.match(bad.stderr, /"eighty" is not a port/);
});
