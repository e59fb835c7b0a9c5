// The site's own server: gzip for a client that takes it, 304 for a tag it already has, a tag for
// each representation and a new one for a new file, bad requests answered and outlived, and
// scripts/run-web's check of its port before it builds anything.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer, request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import {
  acceptsGzip, answerSite, checkPort, serveSite, serveWith,
} from '../../web/tools/site-server.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const site = mkdtempSync(join(tmpdir(), 'vigenere-server-'));
const kScript = 'console.log("the page");\n'.repeat(50);
// Each kind of file the site has, with the type it is served as and whether it goes compressed.
const kFiles = [
  ['index.html', '<!DOCTYPE html>\n<title>the page</title>\n', 'text/html; charset=utf-8', true],
  ['main.js', 'export const x = 1;\n', 'text/javascript; charset=utf-8', true],
  ['tool.mjs', 'export const y = 2;\n', 'text/javascript; charset=utf-8', true],
  ['page.css', 'body { color: black; }\n', 'text/css; charset=utf-8', true],
  ['vigenere.wasm', '\0asm\x01\0\0\0', 'application/wasm', true],
  ['manifest.webmanifest', '{"name": "vigenere"}\n', 'application/manifest+json; charset=utf-8',
   true],
  ['icon.svg', '<svg xmlns="http://www.w3.org/2000/svg"/>\n', 'image/svg+xml; charset=utf-8',
   true],
];

let server;
let port;
before(async () => {
  writeFileSync(join(site, 'page.js'), kScript);
  writeFileSync(join(site, 'icon.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]));
  for (const [name, text] of kFiles) writeFileSync(join(site, name), text);
  mkdirSync(join(site, 'sub'));
  writeFileSync(join(site, 'sub/page.js'), 'a file below the top\n');
  mkdirSync(join(site, 'folder.js'));
  writeFileSync(join(site, 'notes.txt'), 'a file of no type the site has\n');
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
                 ['br,gzip', true], ['gzip; q=0.1', true], ['gzip;level=1', true],
                 ['gzip;q=0', false], ['gzip; q=0', false], ['gzip ; q=0.0', false],
                 ['br', false], ['', false], [undefined, false], ['gzipped', false]];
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
  // Tags as browsers send them: weak, among others, or any.
  const now = changed.headers.etag;
  for (const header of [`W/${now}`, `"other", ${now}`, `"other",${now}`, '*']) {
    assert.equal((await get('/page.js', { 'If-None-Match': header })).status, 304, header);
  }
  for (const header of [tag, '"other"', now.slice(0, -2) + '"', '']) {
    assert.equal((await get('/page.js', { 'If-None-Match': header })).status, 200, header);
  }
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
  const failure = (code) => Promise.reject(Object.assign(new Error(`${code} error`), { code }));
  // The read of the file fails, or the look at it does (a file the server may not see is no
  // missing file).
  for (const [code, fails] of [['EIO', 'readFile'], ['EACCES', 'stat'], ['EIO', 'stat']]) {
    let failures = 1;
    const failing = { stat, readFile };
    failing[fails] = (path) => (failures-- > 0 ? failure(code)
                                               : (fails === 'stat' ? stat : readFile)(path));
    const faulty = await serveSite(site, 0, {}, failing);
    const errors = [];
    const logged = console.error;
    console.error = (line) => errors.push(line);
    try {
      const at = faulty.address().port;
      assert.equal((await get('/page.js', {}, 'GET', at)).status, 500, `${fails} ${code}`);
      assert.deepEqual(errors, [`site-server: GET "/page.js": "${code} error"`]);
      const next = await get('/page.js', {}, 'GET', at);
      assert.equal(next.status, 200);
      assert.equal(next.body.toString(), readFileSync(join(site, 'page.js'), 'utf8'));
    } finally {
      console.error = logged;
      faulty.close();
    }
  }
});

// The page's tests give each test a server of its own, all of one answerer: each file is read
// once for them all, and a file changed is read again for each of them.
test('servers of one answerer answer alike, each file read once for all of them', async () => {
  const text = readFileSync(join(site, 'page.js'), 'utf8');
  const reads = [];
  const answer = answerSite(site, {}, {
    stat,
    readFile: (path) => {
      reads.push(path.slice(site.length + 1));
      return readFile(path);
    },
  });
  const servers = [await serveWith(answer), await serveWith(answer)];
  try {
    const ports = servers.map((server) => server.address().port);
    assert.notEqual(ports[0], ports[1]);
    const answers = [];
    for (const at of [...ports, ...ports]) {
      answers.push(await get('/page.js', { 'Accept-Encoding': 'gzip' }, 'GET', at));
    }
    assert.deepEqual(answers.map((a) => a.status), [200, 200, 200, 200]);
    assert.equal(new Set(answers.map((a) => a.headers.etag)).size, 1);
    assert.deepEqual(answers.map((a) => gunzipSync(a.body).toString()), Array(4).fill(text));
    assert.deepEqual(reads, ['page.js']);

    const changed = 'console.log("a new build");\n';
    writeFileSync(join(site, 'page.js'), changed);
    for (const at of ports) {
      assert.equal((await get('/page.js', {}, 'GET', at)).body.toString(), changed);
    }
    assert.deepEqual(reads, ['page.js', 'page.js']);
  } finally {
    writeFileSync(join(site, 'page.js'), text);
    servers.forEach((server) => server.close());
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

test('each file goes with its type and the headers that keep it fresh; only text varies by ' +
     'encoding', async () => {
  for (const [name, text, type, compress] of [...kFiles, ['icon.png', null, 'image/png', false]]) {
    const answer = await get(`/${name}`, { 'Accept-Encoding': 'gzip' });
    assert.equal(answer.status, 200, name);
    assert.equal(answer.headers['content-type'], type, name);
    assert.equal(answer.headers['cache-control'], 'no-cache', name);
    assert.equal(answer.headers['content-encoding'], compress ? 'gzip' : undefined, name);
    assert.equal(answer.headers.vary, compress ? 'Accept-Encoding' : undefined, name);
    if (text !== null) assert.equal(gunzipSync(answer.body).toString(), text, name);
  }
  assert.equal((await get('/')).body.toString(), kFiles[0][1], 'the site\'s address is its page');
  const head = await get('/main.js', {}, 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], String(kFiles[1][1].length));
  assert.equal(head.body.length, 0);
});

test('nothing but the files of the site\'s kinds at its top', async () => {
  for (const path of ['/nothing.js', '/sub/page.js', '/folder.js', '/notes.txt', '/sub',
                      '/%2e%2e/server.test.mjs']) {
    const answer = await get(path);
    assert.equal(answer.status, 404, path);
    assert.equal(answer.body.length, 0, path);
  }
});

test('the server listens on 127.0.0.1 alone, with the headers it is given, on a free port',
     async () => {
  assert.equal(server.address().address, '127.0.0.1');
  const isolated = await serveSite(site, 0, { 'Cross-Origin-Opener-Policy': 'same-origin' });
  const answer = await new Promise((resolve, reject) => {
    request({ host: '127.0.0.1', port: isolated.address().port, path: '/main.js' }, resolve)
      .on('error', reject).end();
  });
  answer.resume();
  assert.equal(answer.headers['cross-origin-opener-policy'], 'same-origin');
  await assert.rejects(serveSite(site, isolated.address().port), { code: 'EADDRINUSE' });
  isolated.close();
  // A port taken on another address of the machine is free on 127.0.0.1.
  const elsewhere = createServer();
  await new Promise((resolve) => elsewhere.listen(0, '127.0.0.2', resolve));
  const taken = elsewhere.address().port;
  assert.equal(await checkPort(taken), null);
  elsewhere.close();
  assert.equal(await checkPort(port), 'EADDRINUSE');
});

// The server's command line, as scripts/run-web starts it.
const kServer = join(root, 'web/tools/site-server.mjs');
const kAdvice = 'pick another with scripts/run-web PORT, for example scripts/run-web 8081';

function freePort() {
  const probe = createServer();
  return new Promise((resolve) => probe.listen(0, '127.0.0.1', () => {
    const { port: free } = probe.address();
    probe.close(() => resolve(free));
  }));
}

function runServer(args, options = {}) {
  return spawnSync(process.execPath, [kServer, ...args],
                   { encoding: 'utf8', timeout: 10000, ...options });
}

test('the command line: a port checked, refused with why, or served with the address to open',
     async () => {
  for (const text of ['eighty', '0', '65536', '80x', 'x80', '-1', '']) {
    const run = runServer(['--check', text]);
    assert.equal(run.status, 1, text);
    assert.equal(run.stderr, `run-web: "${text}" is not a port; give a number from 1 to 65535, ` +
                             'for example scripts/run-web 8081\n', text);
  }
  // The ends of the range are ports (a check of them may still find them taken, or refused).
  for (const text of ['1', '65535']) {
    assert.doesNotMatch(runServer(['--check', text]).stderr, /is not a port/, text);
  }
  const free = await freePort();
  const check = runServer(['--check', String(free)]);
  assert.deepEqual([check.status, check.stdout, check.stderr], [0, '', '']);
  assert.equal(await checkPort(free), null, 'the check leaves nothing listening');
  const taken = runServer([site, String(port)]);
  assert.deepEqual([taken.status, taken.stdout], [1, '']);
  assert.equal(taken.stderr, `run-web: port ${port} on 127.0.0.1 is taken by another program; ` +
                             `${kAdvice}\n`);
  // A port below 1024 needs rights that a user has not: as root, the check runs as nobody, from
  // a copy of the server that nobody may read.
  let low;
  if (process.getuid() === 0) {
    const open = mkdtempSync(join(tmpdir(), 'vigenere-server-nobody-'));
    chmodSync(open, 0o755);
    const copy = join(open, 'site-server.mjs');
    copyFileSync(kServer, copy);
    chmodSync(copy, 0o644);
    low = spawnSync(process.execPath, [copy, '--check', '80'],
                    { encoding: 'utf8', timeout: 10000, uid: 65534, gid: 65534 });
    rmSync(open, { recursive: true, force: true });
  } else {
    low = runServer(['--check', '80']);
  }
  assert.equal(low.stderr, `run-web: port 80 on 127.0.0.1 needs more rights than this user ` +
                           `has; ${kAdvice}\n`);

  const serving = spawn(process.execPath, [kServer, site, String(free)],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const line = await new Promise((resolve) => {
      let out = '';
      serving.stdout.on('data', (chunk) => {
        out += chunk;
        if (out.includes('\n')) resolve(out);
      });
    });
    assert.equal(line, `open http://127.0.0.1:${free}/ (Ctrl-C stops the server)\n`);
    const answer = await new Promise((resolve, reject) => {
      request({ host: '127.0.0.1', port: free, path: '/main.js' }, resolve).on('error', reject)
        .end();
    });
    answer.resume();
    assert.equal(answer.statusCode, 200);
  } finally {
    serving.kill();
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
