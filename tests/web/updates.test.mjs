// A new build on a plain static server, one that sends Last-Modified and no Cache-Control (as
// `python3 -m http.server` does), so that the browser's cache guesses each file fresh for a
// tenth of its age: the new build is found at the next visit and shown at the visit after it,
// a page keeps the build its document came from, and a visit that finds nothing new costs one
// conditional request, the worker's.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, utimesSync,
         writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { sealSite } from '../../web/tools/seal-site.mjs';
import {
  fetchedText, kSite, openBrowser, openOrigin, sleep, waitForBuild, waitForStatus, waitUntil,
} from './harness.mjs';

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
};

// Each request the plain server saw: its path, whether it was conditional, and its status.
const seen = [];

// A static server of the plainest kind: each file with its type and Last-Modified (its time, to
// the second), 304 to an If-Modified-Since no older than that, and nothing else.
function servePlainly(directory) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const name = path === '/' ? 'index.html' : path.slice(1);
    const since = request.headers['if-modified-since'];
    let status = 404;
    try {
      const modified = new Date(Math.floor(statSync(join(directory, name)).mtimeMs / 1000) * 1000);
      if (since !== undefined && Date.parse(since) >= modified.getTime()) {
        status = 304;
        response.writeHead(304, { 'Last-Modified': modified.toUTCString() }).end();
      } else {
        const body = readFileSync(join(directory, name));
        status = 200;
        response.writeHead(200, { 'Content-Type': kTypes[extname(name)] || 'text/plain',
                                  'Content-Length': body.length,
                                  'Last-Modified': modified.toUTCString() });
        response.end(body);
      }
    } catch {
      response.writeHead(404).end();
    }
    seen.push({ name, conditional: since !== undefined, status });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Every file of the site made `ageSeconds` old, as a site copied to a server a while ago is.
function age(directory, names, ageSeconds) {
  const time = Date.now() / 1000 - ageSeconds;
  for (const name of names) utimesSync(join(directory, name), time, time);
}

const site = mkdtempSync(join(tmpdir(), 'vigenere-plain-'));
cpSync(kSite, site, { recursive: true });
const kFirstBuild = sealSite(site);
age(site, readdirSync(site), 10 * 24 * 3600);

let session;
before(async () => {
  session = await openBrowser({ site, serve: servePlainly });
});
after(async () => {
  await session.close();
  rmSync(site, { recursive: true, force: true });
});

// A visit to the page at `url`, in a tab of its own.
async function visit(url) {
  const page = await session.context.newPage();
  await page.goto(url);
  await waitForStatus(page, 'Running');
  return page;
}

const titleOf = (page) => page.evaluate(() => document.title);

test('on a server that sends no Cache-Control, a new build is found at the next visit and ' +
     'shown at the visit after it; the page of the visit that found it keeps its own', async () => {
  const { url, close } = await openOrigin(session);
  const first = await visit(url);
  await waitForBuild(first, kFirstBuild);
  const firstTitle = await titleOf(first);
  await first.close();

  // The second build, put on the server an hour after the first.
  const changed = ['index.html', 'page.css', 'service-worker.js'];
  writeFileSync(join(site, 'index.html'), readFileSync(join(site, 'index.html'), 'utf8')
    .replace('<title>', '<title>second build: '));
  writeFileSync(join(site, 'page.css'),
                readFileSync(join(site, 'page.css'), 'utf8') + '/* second build */\n');
  const secondBuild = sealSite(site);
  age(site, changed, 9 * 24 * 3600);

  seen.length = 0;
  const finding = await visit(url);
  assert.equal(await titleOf(finding), firstTitle, 'the visit that finds it shows the first');
  await waitForBuild(finding, secondBuild);
  assert.ok(seen.some((request) => request.name === 'service-worker.js' && request.status === 200),
            `the worker's script was asked for: ${JSON.stringify(seen)}`);

  const showing = await visit(url);
  assert.equal(await titleOf(showing), `second build: ${firstTitle}`);
  assert.ok((await fetchedText(showing, 'page.css')).includes('second build'));
  // Open all along, the page that found the build is still served its own.
  assert.ok(!(await fetchedText(finding, 'page.css')).includes('second build'));
  assert.equal(await titleOf(finding), firstTitle);

  // Nothing new on the server: a visit costs the worker's conditional request, and no body.
  await showing.close();
  await finding.close();
  seen.length = 0;
  const again = await visit(url);
  // The browser checks the worker a moment after the page has loaded.
  await waitUntil(async () => seen.some((request) => request.name === 'service-worker.js'),
                  async () => `no check of the worker: ${JSON.stringify(seen)}`);
  await sleep(500);
  assert.equal(await titleOf(again), `second build: ${firstTitle}`);
  assert.deepEqual(seen, [{ name: 'service-worker.js', conditional: true, status: 304 }]);
  await again.close();
  close();
});
