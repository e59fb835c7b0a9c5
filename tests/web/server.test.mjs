// The site's own server: gzip for a client that takes it, 304 for a tag it already has, a tag for
// each representation and a new one for a new file, bad requests answered and outlived, and
// scripts/run-web's check of its port before it builds anything.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import { acceptsGzip, checkPort, serveSite } from '../../web/tools/site-server.mjs';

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

function get(path, headers = {}, method = 'GET', at = port) {
  return new Promise((resolve, reject) => {
    request({ host: '127.0.0.1', port: at, path, headers, method }, (response) => {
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

test('the plain and the gzip answer carry tags of their own, and each is answered 304 to its own',
     async () => {
  const gzip = { 'Accept-Encoding': 'gzip' };
  const plainTag = (await get('/page.js')).headers.etag;
  const gzipTag = (await get('/page.js', gzip)).headers.etag;
  assert.notEqual(plainTag, gzipTag);
  const kCases = [[{}, plainTag, 304], [gzip, gzipTag, 304], [{}, gzipTag, 200],
                  [gzip, plainTag, 200], [gzip, `W/${gzipTag}`, 304],
                  [{}, `"x", ${plainTag}`, 304]];
  for (const [headers, tag, expected] of kCases) {
    const answer = await get('/page.js', { ...headers, 'If-None-Match': tag });
    assert.equal(answer.status, expected, `${JSON.stringify(headers)} ${tag}`);
    assert.equal(answer.headers.etag, headers === gzip ? gzipTag : plainTag);
    assert.equal(answer.headers.vary, 'Accept-Encoding');
  }
});

test('a method other than GET and HEAD is answered 405 with Allow', async () => {
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'TRACE', 'PATCH']) {
    const answer = await get('/page.js', {}, method);
    assert.equal(answer.status, 405, method);
    assert.equal(answer.headers.allow, 'GET, HEAD', method);
  }
  const head = await get('/page.js', {}, 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
});

test('a read that fails is answered 500, and the next request is served', async () => {
  let failures = 1;
  const failing = {
    stat,
    readFile: (path) => (failures-- > 0 ? Promise.reject(Object.assign(new Error('I/O error'),
                                                                      { code: 'EIO' }))
                                        : readFile(path)),
  };
  const faulty = await serveSite(site, 0, {}, failing);
  const errors = [];
  const logged = console.error;
  console.error = (line) => errors.push(line);
  try {
    const at = faulty.address().port;
    assert.equal((await get('/page.js', {}, 'GET', at)).status, 500);
    assert.deepEqual(errors, ['site-server: GET "/page.js": "I/O error"']);
    const next = await get('/page.js', {}, 'GET', at);
    assert.equal(next.status, 200);
    assert.equal(next.body.toString(), readFileSync(join(site, 'page.js'), 'utf8'));
  } finally {
    console.error = logged;
    faulty.close();
  }
});

// One request written as it is, on a connection of its own that the server closes after its
// answer (node's server drops a request whose client has half closed before it answers);
// resolves to the answer's status, 0 for a connection closed with no answer.
function rawStatus(at, requestLine) {
  return new Promise((resolve, reject) => {
    const socket = connect(at, '127.0.0.1', () => {
      socket.write(`${requestLine}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    });
    let text = '';
    socket.on('data', (chunk) => { text += chunk.toString('latin1'); });
    socket.on('end', () => resolve(Number((/^HTTP\/1\.1 (\d{3})/.exec(text) || [0, 0])[1])));
    socket.on('error', reject);
  });
}

test('the server as run-web starts it answers every target and goes on', async () => {
  const served = mkdtempSync(join(tmpdir(), 'vigenere-served-'));
  writeFileSync(join(served, 'index.html'), '<!DOCTYPE html><title>the page</title>\n');
  writeFileSync(join(served, 'page.js'), kScript);
  // A port free a moment ago, as a person picks one.
  const probe = await serveSite(served);
  const at = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  const child = spawn(process.execPath,
                      [join(root, 'web/tools/site-server.mjs'), served, String(at)],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  try {
    while (!output.includes('open http')) {
      assert.equal(child.exitCode, null, output);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const kTargets = [
      ['GET / HTTP/1.1', 200], ['GET /page.js HTTP/1.1', 200], ['GET /page.js?v=2 HTTP/1.1', 200],
      ['GET /%70age.js HTTP/1.1', 200], ['HEAD / HTTP/1.1', 200],
      ['GET // HTTP/1.1', 400], ['GET //x HTTP/1.1', 400], ['GET //page.js HTTP/1.1', 400],
      ['GET http://[::1 HTTP/1.1', 400], ['GET http://127.0.0.1/page.js HTTP/1.1', 400],
      ['GET * HTTP/1.1', 400], ['OPTIONS * HTTP/1.1', 400], ['GET page.js HTTP/1.1', 400],
      ['GET /%zz HTTP/1.1', 400], ['GET /%E0%A4%A HTTP/1.1', 400],
      ['GET /nothing.js HTTP/1.1', 404], ['GET /x HTTP/1.1', 404], ['GET /.. HTTP/1.1', 404],
      ['GET /%2e%2e/etc/passwd HTTP/1.1', 404], ['GET /sub%2fpage.js HTTP/1.1', 404],
      ['GET /page.js%00.html HTTP/1.1', 404], ['GET /a/../page.js HTTP/1.1', 404],
      ['GET /__proto__ HTTP/1.1', 404], ['GET /constructor HTTP/1.1', 404],
      [`GET /${'a'.repeat(5000)}.js HTTP/1.1`, 404],
      ['POST / HTTP/1.1', 405], ['DELETE //x HTTP/1.1', 400],
    ];
    // Each target's answer, and whether the server was still there after it, beside the table.
    const answered = [];
    for (const [line] of kTargets) {
      const status = child.exitCode === null ? await rawStatus(at, line).catch(() => 0) : 0;
      await new Promise((resolve) => setTimeout(resolve, 5));
      answered.push([line, status, child.exitCode === null ? 'running' : 'ended']);
    }
    assert.deepEqual(answered, kTargets.map(([line, status]) => [line, status, 'running']),
                     output);
    assert.equal((await get('/page.js', {}, 'GET', at)).body.toString(), kScript);
    assert.equal(await checkPort(at), 'EADDRINUSE', 'the server still holds its port');
  } finally {
    child.kill();
    rmSync(served, { recursive: true, force: true });
  }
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
