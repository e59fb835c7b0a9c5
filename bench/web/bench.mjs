// The page's figures beside a floor page (floor.html: xterm.js alone, echoing its data events):
// (a) page load until the first text is on the terminal, and (b) a key until its echo is on the
// terminal, each timed inside the page (from the navigation's start, from the key's keydown,
// until xterm.js has parsed the write), vigenere and the floor measured back to back, pair by
// pair, in one run of Debian's headless Chromium. Prints the medians, the ratios' median and
// quartiles, and the sizes of what the page loads.
// (c) and (d), the same key until the end of the frame that drew it, keys typed one after another
// and keys after a pause; the program with xterm.js's screen-reader mode (as the page starts it)
// and without it. Then what the server sends: (f) the bytes of a first visit (gzip, as
// scripts/run-web sends them, the service worker's own fetches included), beside the floor
// page's, and (g) of a repeat visit once the service worker keeps the page; (e) the load with
// the network gone beside the load of (a); and Lighthouse's scores for the page and for the
// floor (bench/web/lighthouse.mjs), unless --no-lighthouse. The key and the frame are measured
// against a second floor as well (floor-reader.html, written here: floor.html with
// floor-reader.js before floor.js, its terminal in xterm.js's screen-reader mode, as the page
// runs it). Where the time goes: the load's marks from the navigation's
// start (xterm.js run, the wasm fetched, compiled, instantiated, the program's first write and
// its parse) and a key's pieces (the key event, the page's answer, the write and its parse, the
// frame), all taken by this script's own instrument, never by the page.
// With --without-jspi the page runs as in a browser without the promise integration (its
// two names taken away before the page's scripts run): the Asyncify pair. (The service worker
// keeps its own choice, so (e) and (g) are not that browser's.)
//   node bench/web/bench.mjs SITE [--loads=N] [--keys=N] [--paused-keys=N] [--no-lighthouse]
//                                 [--without-jspi]
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { moduleGraph } from '../../web/tools/preload-modules.mjs';
import { serveSite } from '../../web/tools/site-server.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = join(here, '../..');
const puppeteer = createRequire(join(root, 'web/package.json'))('puppeteer-core');

const args = process.argv.slice(2);
const site = args.find((arg) => !arg.startsWith('--')) || join(root, 'build/site');
const option = (name, fallback) => {
  const found = args.find((arg) => arg.startsWith(`--${name}=`));
  return found ? Number(found.split('=')[1]) : fallback;
};
const kLoads = option('loads', 30);
const kKeys = option('keys', 300);
const kPausedKeys = option('paused-keys', 20);
const kLighthouse = !args.includes('--no-lighthouse');
// The page as a browser without the promise integration runs it: the Asyncify pair.
const kWithoutJspi = args.includes('--without-jspi');
const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Both pages served from one folder: the site and the floor beside it.
const served = mkdtempSync(join(tmpdir(), 'vigenere-bench-'));
cpSync(site, served, { recursive: true });
cpSync(join(here, 'floor.html'), join(served, 'floor.html'));
for (const name of ['floor.js', 'floor-reader.js']) cpSync(join(here, name), join(served, name));
// The floor's style sheet, xterm.js's own, which the site holds only within its page.css.
cpSync(join(root, 'web/node_modules/@xterm/xterm/css/xterm.css'), join(served, 'xterm.css'));
// The second floor: floor.html with floor-reader.js run before floor.js.
{
  const floorPage = readFileSync(join(here, 'floor.html'), 'utf8');
  const floorScript = '<script src="floor.js"></script>';
  if (!floorPage.includes(floorScript)) throw new Error(`floor.html has no ${floorScript}`);
  writeFileSync(join(served, 'floor-reader.html'), floorPage.replace(
    floorScript, `<script src="floor-reader.js"></script>\n${floorScript}`));
}
// Isolated pages read a clock of microseconds; the others' is rounded to a tenth of a millisecond,
// as long as a whole echo.
const server = await serveSite(served, 0, {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
});
const base = `http://127.0.0.1:${server.address().port}/`;

// Every byte the server has written to its connections, headers included, and the answers it
// has given (path and status).
const sockets = new Set();
let closedBytes = 0;
const answers = [];
server.on('connection', (socket) => {
  sockets.add(socket);
  socket.on('close', () => {
    closedBytes += socket.bytesWritten;
    sockets.delete(socket);
  });
});
server.on('request', (request, response) => {
  let body = 0;
  const end = response.end;
  response.end = function (chunk, ...rest) {
    if (chunk && typeof chunk !== 'function') body = chunk.length;
    return end.call(this, chunk, ...rest);
  };
  response.on('finish', () => answers.push({
    answer: `${request.url} ${response.statusCode}`, name: request.url.slice(1) || 'index.html',
    body, sent: body + Buffer.byteLength(response._header || ''),
  }));
});
function bytesSent() {
  let total = closedBytes;
  for (const socket of sockets) total += socket.bytesWritten;
  return total;
}

const launchArgs = ['--no-first-run', '--disable-gpu', '--disable-background-timer-throttling',
                    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
if (process.getuid && process.getuid() === 0) launchArgs.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: launchArgs,
});

// Installed before each page's scripts: every terminal the page makes records when its writes
// were parsed, the first text's time, and each key's time from keydown to the next write parsed,
// and to the end of the animation frame after it, where xterm.js draws the rows (and, in its
// screen-reader mode, the accessibility tree's). The marks of where the time goes are taken here
// too, from outside the page's own code: for the load, when xterm.js has run, when the program's
// code was compiled and instantiated, and the first write asked for; for a key, when the
// terminal's data event came, when the page wrote the answer, and when that write was parsed.
function instrument() {
  const record = {
    firstText: null, keyDown: null, echoes: [], frames: [], pieces: [],
    load: { xterm: null, compileStart: null, compileEnd: null, instantiateStart: null,
            instantiateEnd: null, firstWrite: null, terminalMade: null, terminalOpened: null,
            storeAsked: null, storeOpened: null, glue: null, contentLoaded: null },
  };
  const mark = (name) => {
    if (record.load[name] === null) record.load[name] = performance.now();
  };
  document.addEventListener('DOMContentLoaded', () => mark('contentLoaded'));
  const openDatabase = indexedDB.open.bind(indexedDB);
  indexedDB.open = (...args) => {
    mark('storeAsked');
    const request = openDatabase(...args);
    request.addEventListener('success', () => mark('storeOpened'));
    return request;
  };
  let glue;
  Object.defineProperty(window, 'createVigenere', {
    configurable: true,
    get: () => glue,
    set: (value) => {
      mark('glue');
      glue = value;
    },
  });
  window.benchRecord = record;
  let key = null;
  document.addEventListener('keydown', () => {
    record.keyDown = performance.now();
    key = { down: record.keyDown, data: null, write: null, written: null };
  }, true);
  const timed = (name, start, end) => {
    const original = WebAssembly[name];
    if (typeof original !== 'function') return;
    WebAssembly[name] = function (...args) {
      if (record.load[start] === null) record.load[start] = performance.now();
      return original.apply(this, args).then((result) => {
        if (record.load[end] === null) record.load[end] = performance.now();
        return result;
      });
    };
  };
  timed('compileStreaming', 'compileStart', 'compileEnd');
  timed('compile', 'compileStart', 'compileEnd');
  timed('instantiate', 'instantiateStart', 'instantiateEnd');
  timed('instantiateStreaming', 'instantiateStart', 'instantiateEnd');
  let wrapped;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => wrapped,
    set: (Original) => {
      // A page's own subclass of the measured terminal (the second floor's) is measured already.
      if (wrapped !== undefined && Original.prototype instanceof wrapped) {
        wrapped = Original;
        return;
      }
      record.load.xterm = performance.now();
      wrapped = class extends Original {
        constructor(...options) {
          mark('terminalMade');
          super(...options);
          this.onData(() => {
            if (key !== null && key.data === null) key.data = performance.now();
          });
          this.onWriteParsed(() => {
            const now = performance.now();
            if (record.firstText === null &&
                this.buffer.active.getLine(0).translateToString(true) !== '') {
              record.firstText = now;
            }
            if (record.keyDown !== null) {
              const keyDown = record.keyDown;
              const pieces = key;
              record.echoes.push(now - keyDown);
              record.keyDown = null;
              key = null;
              requestAnimationFrame(() => {
                setTimeout(() => {
                  const end = performance.now();
                  record.frames.push(end - keyDown);
                  if (pieces !== null && pieces.data !== null && pieces.write !== null) {
                    record.pieces.push({
                      event: pieces.data - pieces.down, answer: pieces.write - pieces.data,
                      parse: now - pieces.write, frame: end - now,
                    });
                  } else {
                    record.pieces.push(null);
                  }
                }, 0);
              });
            }
          });
        }

        open(...args) {
          const opened = super.open(...args);
          mark('terminalOpened');
          return opened;
        }

        write(...args) {
          const now = performance.now();
          if (record.load.firstWrite === null) record.load.firstWrite = now;
          if (key !== null && key.write === null) key.write = now;
          return super.write(...args);
        }
      };
    },
  });
}

// The load's marks of one page, in milliseconds from the navigation's start: the document in,
// xterm.js run, the program's code fetched (asked for, and its last byte), compiled and
// instantiated, the first write asked for and parsed. A mark the page has not (the floor's
// program) is null.
function loadMarks() {
  const record = window.benchRecord;
  const resource = (name) => performance.getEntriesByType('resource')
    .find((entry) => new URL(entry.name).pathname.endsWith('/' + name)) || null;
  const wasm = performance.getEntriesByType('resource')
    .find((entry) => new URL(entry.name).pathname.endsWith('.wasm')) || null;
  const navigation = performance.getEntriesByType('navigation')[0];
  const xtermFile = resource('xterm.js');
  return {
    document: navigation ? navigation.responseEnd : null,
    xtermFetched: xtermFile ? xtermFile.responseEnd : null,
    xterm: record.load.xterm,
    wasmAsked: wasm ? wasm.startTime : null,
    wasmFetched: wasm ? wasm.responseEnd : null,
    compileStart: record.load.compileStart,
    compileEnd: record.load.compileEnd,
    instantiateStart: record.load.instantiateStart,
    instantiateEnd: record.load.instantiateEnd,
    terminalMade: record.load.terminalMade,
    terminalOpened: record.load.terminalOpened,
    storeAsked: record.load.storeAsked,
    storeOpened: record.load.storeOpened,
    glue: record.load.glue,
    contentLoaded: record.load.contentLoaded,
    firstWrite: record.load.firstWrite,
    firstText: record.firstText,
  };
}

async function preparePage(page) {
  if (kWithoutJspi) {
    await page.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
      delete WebAssembly.promising;
    });
  }
  await page.evaluateOnNewDocument(instrument);
}

async function openPage(path) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await preparePage(page);
  await page.goto(base + path);
  await page.waitForFunction(() => window.benchRecord.firstText !== null);
  return { context, page };
}

async function loadTime(path) {
  const { context, page } = await openPage(path);
  const marks = await page.evaluate(loadMarks);
  await context.close();
  loadPieces[path].push(marks);
  return marks.firstText;
}
const loadPieces = { 'index.html': [], 'floor.html': [] };

// Presses `key` and answers the time until its echo was parsed, and until the frame that drew
// it was over.
async function echoTimes(page, key) {
  const before = await page.evaluate(() => window.benchRecord.frames.length);
  await page.keyboard.press(key);
  await page.waitForFunction((count) => window.benchRecord.frames.length > count, {}, before);
  return page.evaluate(() => ({ echo: window.benchRecord.echoes.at(-1),
                                frame: window.benchRecord.frames.at(-1),
                                pieces: window.benchRecord.pieces.at(-1) }));
}

const median = (values) => quantile(values, 0.5);
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
}

function figure(name, program, floor) {
  const ratios = program.map((time, i) => time / floor[i]);
  return {
    name, program: median(program), floor: median(floor), ratio: median(ratios),
    p25: quantile(ratios, 0.25), p75: quantile(ratios, 0.75), pairs: ratios.length,
  };
}

// Waits until the page's service worker keeps the page and nothing more is asked for.
async function settle(page, path) {
  if (path === 'index.html') {
    await page.waitForFunction(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return registration && registration.active && registration.active.state === 'activated';
    }, { polling: 50 });
  }
  await page.waitForNetworkIdle({ idleTime: 300 });
}

// The bytes the server sends for a first visit (a browser context of its own, nothing cached)
// and then for a repeat visit in the same context; answers both and the repeat's answers.
async function visitBytes(path) {
  const context = await browser.createBrowserContext();
  const first = await context.newPage();
  await preparePage(first);
  const before = bytesSent();
  const firstAnswered = answers.length;
  await first.goto(base + path);
  await first.waitForFunction(() => window.benchRecord.firstText !== null);
  await settle(first, path);
  const firstBytes = bytesSent() - before;
  const firstAnswers = answers.slice(firstAnswered);
  await first.close();
  const repeat = await context.newPage();
  await preparePage(repeat);
  const answered = answers.length;
  const again = bytesSent();
  await repeat.goto(base + path);
  await repeat.waitForFunction(() => window.benchRecord.firstText !== null);
  if (path === 'index.html') {
    // The browser checks the worker's script a moment after a navigation the worker answered,
    // from the worker's side, which the page's idle network does not see: the count waits for
    // that check's answer (a conditional request, 304 when the build is unchanged), for as long
    // as ten seconds, and then for the network to be idle.
    const checked = () => answers.slice(answered).some((a) => a.name === 'service-worker.js');
    for (const start = Date.now(); !checked() && Date.now() - start < 10000;) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (!checked()) throw new Error('a repeat visit: no check of the service worker in 10 s');
  }
  await repeat.waitForNetworkIdle({ idleTime: 1000 });
  const repeatBytes = bytesSent() - again;
  const repeatAnswers = answers.slice(answered).map((answer) => answer.answer);
  await context.close();
  return { firstBytes, firstAnswers, repeatBytes, repeatAnswers };
}

// A browser context whose service worker keeps the page, for the loads with the network gone.
const offline = await browser.createBrowserContext();
{
  const page = await offline.newPage();
  await preparePage(page);
  await page.goto(base + 'index.html');
  await settle(page, 'index.html');
  await page.close();
}
async function offlineLoadTime() {
  const page = await offline.newPage();
  await page.setOfflineMode(true);
  await preparePage(page);
  await page.goto(base + 'index.html');
  await page.waitForFunction(() => window.benchRecord.firstText !== null);
  const time = await page.evaluate(() => window.benchRecord.firstText);
  await page.close();
  return time;
}

// One load of each first, not counted: the disk's and the compiler's caches warm up.
await loadTime('index.html');
await loadTime('floor.html');
await offlineLoadTime();
for (const marks of Object.values(loadPieces)) marks.length = 0;
const loads = { program: [], floor: [], offline: [] };
for (let i = 0; i < kLoads; ++i) {
  loads.program.push(await loadTime('index.html'));
  loads.floor.push(await loadTime('floor.html'));
  loads.offline.push(await offlineLoadTime());
}
await offline.close();

const visits = { program: [], floor: [] };
for (let i = 0; i < 3; ++i) {
  visits.program.push(await visitBytes('index.html'));
  visits.floor.push(await visitBytes('floor.html'));
}

// The keys: letters at the key prompt of the program and at the floor's, each line ended and a
// new key command begun (not timed) before the line input's 126 characters are reached.
// The program twice: as the page starts it (xterm.js's screen-reader mode on: its rows in the
// accessibility tree, new output announced) and with that mode turned off, as a floor of its own.
async function openProgram(screenReader) {
  const opened = await openPage('index.html');
  await opened.page.waitForFunction(
    () => document.getElementById('status-text').textContent === 'Running');
  await opened.page.evaluate((on) => {
    window.vigenerePage.terminal.options.screenReaderMode = on;
  }, screenReader);
  await opened.page.keyboard.type('1\r');
  return opened;
}
const program = await openProgram(true);
const plainProgram = await openProgram(false);
const floor = await openPage('floor.html');
const readerFloor = await openPage('floor-reader.html');
const pages = [['program', program], ['plainProgram', plainProgram], ['floor', floor],
               ['readerFloor', readerFloor]];
const perPage = () => Object.fromEntries(pages.map(([name]) => [name, []]));
const echoes = perPage();
const frames = perPage();
const paused = perPage();
const keyPieces = perPage();
for (let i = 0; i < kKeys + kPausedKeys; ++i) {
  const key = String.fromCharCode(97 + (i % 26));
  // The last keys each come after a pause of more than a second, as a person's first key after
  // reading does: xterm.js draws the screen reader's rows at once then, at most once a second
  // while keys come faster.
  if (i >= kKeys) await sleep(1100);
  for (const [name, opened] of pages) {
    await opened.page.bringToFront();
    const times = await echoTimes(opened.page, key);
    if (i < kKeys) {
      echoes[name].push(times.echo);
      frames[name].push(times.frame);
      if (times.pieces !== null) keyPieces[name].push(times.pieces);
    } else {
      paused[name].push(times.frame);
    }
  }
  if (i % 60 === 59) {
    await program.page.keyboard.type('\r1\r');
    await plainProgram.page.keyboard.type('\r1\r');
    await floor.page.keyboard.type('\r');
    await readerFloor.page.keyboard.type('\r');
  }
}
await browser.close();

let scores = null;
let floorScores = null;
if (kLighthouse) {
  const { runLighthouse } = await import('./lighthouse.mjs');
  scores = await runLighthouse(base + 'index.html');
  floorScores = await runLighthouse(base + 'floor.html');
}
server.close();

const figures = [figure('(a) page load until the first text', loads.program, loads.floor),
                 figure('(b) a key until its echo', echoes.program, echoes.floor),
                 figure('(b) without the screen-reader mode', echoes.plainProgram, echoes.floor),
                 figure('(b) the screen-reader mode\'s own cost (floor: without it)',
                        echoes.program, echoes.plainProgram),
                 figure('(b) against the floor with the screen-reader mode', echoes.program,
                        echoes.readerFloor),
                 figure('(c) a key until the frame that draws it', frames.program, frames.floor),
                 figure('(c) against the floor with the screen-reader mode', frames.program,
                        frames.readerFloor),
                 figure('(c) the screen-reader mode\'s own cost (floor: without it)',
                        frames.program, frames.plainProgram),
                 figure('(d) as (c), the key after a pause of a second', paused.program,
                        paused.floor),
                 figure('(d) against the floor with the screen-reader mode', paused.program,
                        paused.readerFloor),
                 figure('(d) the screen-reader mode\'s own cost (floor: without it)',
                        paused.program, paused.plainProgram)];
const offlineFigure = figure('(e) page load with the network gone, beside (a) online',
                             loads.offline, loads.program);
console.log('| Figure (medians) | vigenere | floor | ratio | ratio p25-p75 | pairs |');
console.log('|---|---|---|---|---|---|');
for (const f of figures) {
  console.log(`| ${f.name} | ${f.program.toFixed(2)} ms | ${f.floor.toFixed(2)} ms | ` +
              `${f.ratio.toFixed(2)} | ${f.p25.toFixed(2)}-${f.p75.toFixed(2)} | ${f.pairs} |`);
}
console.log(`\n| Figure (medians) | offline | online | ratio | ratio p25-p75 | pairs |`);
console.log('|---|---|---|---|---|---|');
{
  const f = offlineFigure;
  console.log(`| ${f.name} | ${f.program.toFixed(2)} ms | ${f.floor.toFixed(2)} ms | ` +
              `${f.ratio.toFixed(2)} | ${f.p25.toFixed(2)}-${f.p75.toFixed(2)} | ${f.pairs} |`);
}
// Where the time goes: the load's marks, and a key's pieces, each the median over its runs.
const markMedian = (runs, mark) => {
  const values = runs.map((marks) => marks[mark]).filter((value) => value !== null);
  return values.length === 0 ? '' : `${median(values).toFixed(1)}`;
};
const kLoadMarks = [
  ['document', 'the document in'], ['wasmAsked', 'the wasm asked for'],
  ['compileStart', 'its compile asked for'], ['wasmFetched', 'its last byte in'],
  ['compileEnd', 'compiled'], ['xtermFetched', 'xterm.js in'], ['xterm', 'xterm.js run'],
  ['terminalMade', 'the terminal made (the page\'s modules run)'],
  ['storeAsked', 'the storage asked for'], ['terminalOpened', 'the terminal open'],
  ['storeOpened', 'the storage open'], ['contentLoaded', 'the document\'s scripts all run'],
  ['glue', 'the glue run'], ['instantiateStart', 'instantiate asked for'],
  ['instantiateEnd', 'instantiated'],
  ['firstWrite', 'the first write asked for (the program\'s start)'],
  ['firstText', 'the first write parsed: the first text'],
];
console.log('\n| Where the load goes (medians, ms from the navigation\'s start) | vigenere | floor |');
console.log('|---|---|---|');
for (const [mark, words] of kLoadMarks) {
  console.log(`| ${words} | ${markMedian(loadPieces['index.html'], mark)} | ` +
              `${markMedian(loadPieces['floor.html'], mark)} |`);
}
const kKeyPieces = [
  ['event', 'the key event: keydown to the terminal\'s data event'],
  ['answer', 'the page\'s answer: the data event to its write'],
  ['parse', 'the write and its parse'],
  ['frame', 'the frame: the parse to the end of the frame that draws it'],
];
console.log('\n| Where a key goes (medians, ms) | vigenere | without the screen-reader mode | ' +
            'floor | floor with the screen-reader mode |');
console.log('|---|---|---|---|---|');
for (const [piece, words] of kKeyPieces) {
  const cells = pages.map(([name]) => {
    const values = keyPieces[name].map((pieces) => pieces[piece]);
    return values.length === 0 ? '' : median(values).toFixed(3);
  });
  console.log(`| ${words} | ${cells.join(' | ')} |`);
}

const firstProgram = median(visits.program.map((v) => v.firstBytes));
const firstFloor = median(visits.floor.map((v) => v.firstBytes));
const repeatProgram = median(visits.program.map((v) => v.repeatBytes));
console.log('\n| Bytes the server sends (headers included) | vigenere | floor | ratio |');
console.log('|---|---|---|---|');
console.log(`| (f) a first visit | ${firstProgram} | ${firstFloor} | ` +
            `${(firstProgram / firstFloor).toFixed(2)} |`);
// The console's path: the first visit less what only the teaching view asks for, after the first
// text (its modules, as the site holds them apart from main.js, and its lesson.wasm), each with
// its answer's headers.
const viewFiles = new Set([...moduleGraph(site, 'teaching_view.js'), 'teaching_view.js',
                           'lesson.wasm']);
const viewBytes = (visit) => visit.firstAnswers.filter((answer) => viewFiles.has(answer.name))
  .reduce((sum, answer) => sum + answer.sent, 0);
const consolePath = median(visits.program.map((v) => v.firstBytes - viewBytes(v)));
console.log(`| (f) a first visit, the console's path alone | ${consolePath} | ${firstFloor} | ` +
            `${(consolePath / firstFloor).toFixed(2)} |`);
console.log(`| the teaching view's own, after the first text | ` +
            `${median(visits.program.map(viewBytes))} | | |`);
console.log(`| (g) a repeat visit | ${repeatProgram} | ` +
            `${median(visits.floor.map((v) => v.repeatBytes))} | |`);
const repeatAnswers = visits.program[0].repeatAnswers.join(', ') || 'none';
console.log(`\nThe repeat visit's answers: ${repeatAnswers}`);
const bodies = visits.program[0].firstAnswers.filter((answer) => answer.body > 0)
  .map((answer) => `${answer.name} ${answer.body}`);
console.log(`The first visit's bodies (bytes sent, gzip): ${bodies.join(', ')}`);
if (scores !== null) {
  const { describe } = await import('./lighthouse.mjs');
  console.log(`\nLighthouse 12, its phone on a slow line: ${describe(scores)}`);
  console.log(`Its audits short of full marks: ${scores.failed.join(', ') || 'none'}`);
  console.log(`The floor page: ${describe(floorScores)}`);
  console.log(`Its audits short of full marks: ${floorScores.failed.join(', ') || 'none'}`);
}
console.log('\n| File | bytes | gzip -9 |\n|---|---|---|');
let total = 0;
let totalGzip = 0;
for (const name of readdirSync(site).sort()) {
  const bytes = readFileSync(join(site, name));
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGzip += gzipped;
  console.log(`| ${name} | ${bytes.length} | ${gzipped} |`);
}
console.log(`| the whole page | ${total} | ${totalGzip} |`);
rmSync(served, { recursive: true, force: true });
