// What the page's end-to-end tests share: the built site served on 127.0.0.1, Debian's headless
// Chromium driven by the pinned puppeteer-core, an origin of its own (its own storage) for each
// test, keys typed as a person types them, and the terminal's screen read row by row.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { answerSite, serveWith } from '../../web/tools/site-server.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const puppeteer = createRequire(join(root, 'web/package.json'))('puppeteer-core');

// The site scripts/test-web built, unless VIGENERE_SITE names another.
export const kSite = process.env.VIGENERE_SITE || join(root, 'build/site');
// Debian's Chromium headless shell: Chromium's engine, its pages, service workers, storage and
// accessibility tree, without the browser's own windows, which the tests never look at and which
// cost each page about half its processor time. CHROMIUM may name the whole browser instead
// (/usr/bin/chromium), run in its headless mode; every test passes in both.
const kChromium = process.env.CHROMIUM || '/usr/bin/chromium-headless-shell';
const kWaitMilliseconds = 15000;

export const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// One browser for a file of tests, serving the site in `site` (the built one unless told) by the
// site's own server, unless `serve(site)` starts a server of another kind (called for each
// origin); `close` ends the browser and every server still open.
//
// Each test has an origin of its own: a server of its own on a port of its own of 127.0.0.1
// (openOrigin), its pages in the browser's default context. What one test keeps, another cannot
// see: the page's files (IndexedDB), its service worker and the worker's caches, its permissions
// and its BroadcastChannel are the origin's, and the port is part of the origin; the browser's
// HTTP cache is keyed by the whole address, port and all, and a test's pages ask only its own
// server. The site sets no cookie, the one thing a browser keeps for a host whatever the port.
// Downloads are the context's: each test's go to a folder of its own, named to the browser when
// its page opens and again at each download, and a file's tests run one after another.
// A browser context for each test would keep them apart as well, at half again the processor
// time of each page or more: a context's first page opens a window of its own, where a page here
// is a tab of the window the browser starts with. And only in the default context does Chromium
// call the page installable (in any other it answers "in-incognito").
export async function openBrowser({ site = kSite, serve } = {}) {
  const answers = new Map();
  const startServer = serve || ((directory) => {
    // One answerer for each folder, so that the servers of the tests share the files it has read
    // and compressed.
    if (!answers.has(directory)) answers.set(directory, answerSite(directory));
    return serveWith(answers.get(directory));
  });
  const args = ['--no-first-run', '--disable-gpu'];
  // As root, Chromium runs only without its sandbox (CI runs as root).
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: basename(kChromium).includes('headless-shell') ? 'shell' : true,
    args,
    // A call into a page that hangs fails the test in half a minute (puppeteer's own limit is
    // three), long after any call of a working page has answered.
    protocolTimeout: 30000,
  });
  const scratch = mkdtempSync(join(tmpdir(), 'vigenere-web-'));
  const servers = new Set();
  return {
    browser,
    context: browser.defaultBrowserContext(),
    site,
    scratch,
    servers,
    startServer,
    async close() {
      await browser.close();
      for (const server of servers) stopServer(server);
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// Ends a server now, its open connections (the browser keeps them alive) with it.
function stopServer(server) {
  server.close();
  server.closeAllConnections();
}

// An origin of the test's own: a server of the site (`site`, the session's unless told) on a
// port of its own. `url` is its page, `origin` its origin; `close` stops the server.
export async function openOrigin(session, { site = session.site } = {}) {
  const server = await session.startServer(site);
  session.servers.add(server);
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    server,
    url,
    origin: new URL(url).origin,
    close() {
      if (session.servers.delete(server)) stopServer(server);
    },
  };
}

// Where the browser puts the downloads of the pages of `opened` from now on.
function downloadInto(opened) {
  return opened.session.context.setDownloadBehavior({
    policy: 'allow', downloadPath: opened.downloads,
  });
}

// A page on an origin of its own (openOrigin, of `site` if given), whose downloads go to a
// folder of its own. `beforeLoad(page)` runs before the page is opened; the page is open, its
// program started, when this resolves, unless `start` is false. `newPage()` opens another page
// of the test, not yet loaded; `close()` closes every page of the test and stops its server.
export async function openPage(session, { beforeLoad, start = true, site } = {}) {
  const origin = await openOrigin(session, { site });
  const pages = [];
  const opened = {
    session,
    server: origin.server,
    url: origin.url,
    origin: origin.origin,
    downloads: mkdtempSync(join(session.scratch, 'downloads-')),
    log: { console: [], errors: [], requests: [] },
    async newPage() {
      const page = await session.context.newPage();
      pages.push(page);
      return page;
    },
    async close() {
      await Promise.all(pages.filter((page) => !page.isClosed()).map((page) => page.close()));
      origin.close();
    },
  };
  await downloadInto(opened);
  const page = await opened.newPage();
  opened.page = page;
  page.on('console', (message) => opened.log.console.push(message.text()));
  page.on('pageerror', (error) => opened.log.errors.push(String(error)));
  page.on('request', (request) => opened.log.requests.push(request.url()));
  if (beforeLoad) await beforeLoad(page);
  if (start) {
    await page.goto(opened.url);
    await waitForStatus(page, 'Running');
  }
  return opened;
}

// A second tab of `opened`'s origin (the same storage), its program started when this resolves.
export async function openTab(opened) {
  const page = await opened.newPage();
  await page.goto(opened.url);
  await waitForStatus(page, 'Running');
  return page;
}

// Waits until the page's origin has a service worker active for `build` with nothing installing.
export async function waitForBuild(page, build) {
  await page.waitForFunction(async (name) => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration && registration.active && registration.active.state === 'activated' &&
           !registration.installing && !registration.waiting &&
           (await caches.keys()).includes(name);
  }, { timeout: kWaitMilliseconds, polling: 50 }, `vigenere-build-${build}`);
}

// The text of one of the site's files as the page gets it (through its service worker).
export function fetchedText(page, name) {
  return page.evaluate(async (file) => (await fetch(file)).text(), name);
}

// The 25 rows of the terminal as a person reads them: trailing blanks, written or not, are
// nothing to see.
export function readScreen(page) {
  return page.evaluate(() => {
    const buffer = window.vigenerePage.terminal.buffer.active;
    const rows = [];
    for (let row = 0; row < 25; ++row) {
      rows.push(buffer.getLine(row).translateToString(true).replace(/ +$/, ''));
    }
    return rows;
  });
}

export function readCursor(page) {
  return page.evaluate(() => {
    const buffer = window.vigenerePage.terminal.buffer.active;
    return { column: buffer.cursorX, row: buffer.cursorY };
  });
}

// Waits until `condition()` (async) is true; fails with `describe()` otherwise.
export async function waitUntil(condition, describe) {
  const deadline = Date.now() + kWaitMilliseconds;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) assert.fail(await describe());
    await sleep(20);
  }
}

// Waits until the terminal shows `rows` whole (their trailing blanks aside); on a timeout, fails
// with the difference.
export async function expectScreen(page, expected) {
  const rows = expected.map((row) => row.replace(/ +$/, ''));
  let shown = [];
  const deadline = Date.now() + kWaitMilliseconds;
  for (;;) {
    shown = await readScreen(page);
    if (JSON.stringify(shown) === JSON.stringify(rows)) return;
    if (Date.now() > deadline) break;
    await sleep(20);
  }
  assert.deepEqual(shown, rows);
}

// Waits until the last rows the terminal shows, blank rows after them aside, are `expected`.
export async function expectLastRows(page, rows) {
  const expected = rows.map((row) => row.replace(/ +$/, ''));
  let shown = [];
  const deadline = Date.now() + kWaitMilliseconds;
  for (;;) {
    shown = await readScreen(page);
    while (shown.length > 0 && shown[shown.length - 1] === '') shown.pop();
    shown = shown.slice(-expected.length);
    if (JSON.stringify(shown) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) break;
    await sleep(20);
  }
  assert.deepEqual(shown, expected);
}

export function readStatus(page) {
  return page.$eval('#status', (element) => element.textContent.replace(/\s+/g, ' ').trim());
}

// The status line once the program has ended with `code` (and the run-time report, if any).
export function endedStatus(code, report = '') {
  return `Ended with exit code ${code}.${report ? ' ' + report : ''} ` +
         'Run again starts a new run; the files stay.';
}

// The status line once the break has stopped the program.
export function stoppedByBreakStatus() {
  return `Stopped by Ctrl+Break. ${endedStatus(255)}`;
}

// Waits until the status line reads `text` (with the report, where there is one).
export async function waitForStatus(page, text) {
  await waitUntil(async () => (await readStatus(page)) === text,
                  async () => `status line "${await readStatus(page)}", not "${text}"`);
}

// Types `text` into the terminal as a person does, each character a key ("\r" is Enter);
// characters no key of the keyboard has arrive as typed text, as from an input method.
export async function type(page, text) {
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  await page.keyboard.type(text);
}

// Presses a key with the modifiers held (puppeteer's names: 'Control', 'Alt', 'Pause', ...).
export async function press(page, key, modifiers = []) {
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of modifiers.slice().reverse()) await page.keyboard.up(modifier);
}

function fileRow(name) {
  return `#files tr[data-name="${name}"]`;
}

// The size the files panel shows for `name`: "5 bytes", "none".
export function panelSize(page, name) {
  return page.$eval(`${fileRow(name)} .size`, (element) => element.textContent);
}

export async function waitForPanelSize(page, name, size) {
  await waitUntil(async () => (await panelSize(page, name)) === size,
                  async () => `${name}: "${await panelSize(page, name)}", not "${size}"`);
}

// The bytes Download gives for `name`, as the browser saved them.
export async function download(opened, name) {
  for (const entry of readdirSync(opened.downloads)) rmSync(join(opened.downloads, entry));
  await downloadInto(opened);
  await opened.page.click(`${fileRow(name)} .download`);
  const path = join(opened.downloads, name);
  await waitUntil(async () => readdirSync(opened.downloads).includes(name),
                  async () => `no download of ${name}: ${readdirSync(opened.downloads)}`);
  return readFileSync(path);
}

// Replace: `name` from a file of `bytes` the person chooses, called `chosenName`.
export async function replace(opened, session, name, bytes, chosenName = 'chosen.txt') {
  const path = join(mkdtempSync(join(session.scratch, 'upload-')), chosenName);
  writeFileSync(path, bytes);
  const [chooser] = await Promise.all([
    opened.page.waitForFileChooser(),
    opened.page.click(`${fileRow(name)} .replace`),
  ]);
  await chooser.accept([path]);
}

// Delete for `name` in the panel, pressed with the mouse.
export async function deleteFile(page, name) {
  await page.click(`${fileRow(name)} .delete`);
}

export function filesMessage(page) {
  return page.$eval('#files-message', (element) => element.textContent);
}

export async function waitForFilesMessage(page, text) {
  await waitUntil(async () => (await filesMessage(page)) === text,
                  async () => `files message "${await filesMessage(page)}", not "${text}"`);
}

export async function clickButton(page, selector) {
  await page.click(selector);
}

// Waits until the teaching view has loaded beside the console.
export async function waitForView(page) {
  await page.waitForSelector('#lesson:not(.loading)', { timeout: kWaitMilliseconds });
}

// The teaching view as a person reads it: its notes, the three rows, the current letter's line
// and sum, the rows as a screen reader hears them, the square's traced row and column headers
// and the letter of the cell they meet at (the one marked current), and which letter of the
// rows is framed.
export function readView(page) {
  return page.evaluate(() => {
    const root = document.getElementById('lesson');
    const part = (name) => root.querySelector(`[data-part="${name}"]`);
    const texts = (selector) => Array.from(root.querySelectorAll(selector), (e) => e.textContent);
    const square = part('square');
    const meeting = square.querySelectorAll('td[aria-current="true"]');
    return {
      notes: texts('[data-part="notes"] li'),
      rows: {
        text: texts('.lesson-text').join(''),
        key: texts('.lesson-key').join(''),
        cipher: texts('.lesson-cipher').join(''),
      },
      position: part('position').textContent,
      sum: part('sum').textContent,
      announced: part('announce').textContent,
      spoken: part('spoken-rows').textContent,
      row: texts('.lesson-square tbody th.traced').join(''),
      column: texts('.lesson-square thead th.traced').join(''),
      meeting: meeting.length === 1 ? meeting[0].textContent : `${meeting.length} cells`,
      framed: texts('.lesson-column.current .lesson-text').join(''),
    };
  });
}

// Waits until what readView reads has the values of `expected` (those it names).
export async function expectView(page, expected) {
  let shown = {};
  const pick = (view) => Object.fromEntries(Object.keys(expected).map((key) => [key, view[key]]));
  const deadline = Date.now() + kWaitMilliseconds;
  for (;;) {
    shown = pick(await readView(page));
    if (JSON.stringify(shown) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) break;
    await sleep(20);
  }
  assert.deepEqual(shown, expected);
}
