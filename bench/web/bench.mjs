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
// the network gone beside the load of (a); and Lighthouse's scores for the page
// (bench/web/lighthouse.mjs), unless --no-lighthouse.
//   node bench/web/bench.mjs SITE [--loads=N] [--keys=N] [--paused-keys=N] [--no-lighthouse]
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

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
const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Both pages served from one folder: the site and the floor beside it.
const served = mkdtempSync(join(tmpdir(), 'vigenere-bench-'));
cpSync(site, served, { recursive: true });
cpSync(join(here, 'floor.html'), join(served, 'floor.html'));
cpSync(join(here, 'floor.js'), join(served, 'floor.js'));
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
  response.on('finish', () => answers.push(`${request.url} ${response.statusCode}`));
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
// screen-reader mode, the accessibility tree's).
function instrument() {
  const record = { firstText: null, keyDown: null, echoes: [], frames: [] };
  window.benchRecord = record;
  document.addEventListener('keydown', () => {
    record.keyDown = performance.now();
  }, true);
  let wrapped;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => wrapped,
    set: (Original) => {
      wrapped = class extends Original {
        constructor(...options) {
          super(...options);
          this.onWriteParsed(() => {
            const now = performance.now();
            if (record.firstText === null &&
                this.buffer.active.getLine(0).translateToString(true) !== '') {
              record.firstText = now;
            }
            if (record.keyDown !== null) {
              const keyDown = record.keyDown;
              record.echoes.push(now - keyDown);
              record.keyDown = null;
              requestAnimationFrame(() => {
                setTimeout(() => record.frames.push(performance.now() - keyDown), 0);
              });
            }
          });
        }
      };
    },
  });
}

async function openPage(path) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(instrument);
  await page.goto(base + path);
  await page.waitForFunction(() => window.benchRecord.firstText !== null);
  return { context, page };
}

async function loadTime(path) {
  const { context, page } = await openPage(path);
  const time = await page.evaluate(() => window.benchRecord.firstText);
  await context.close();
  return time;
}

// Presses `key` and answers the time until its echo was parsed, and until the frame that drew
// it was over.
async function echoTimes(page, key) {
  const before = await page.evaluate(() => window.benchRecord.frames.length);
  await page.keyboard.press(key);
  await page.waitForFunction((count) => window.benchRecord.frames.length > count, {}, before);
  return page.evaluate(() => ({ echo: window.benchRecord.echoes.at(-1),
                                frame: window.benchRecord.frames.at(-1) }));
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
  await first.evaluateOnNewDocument(instrument);
  const before = bytesSent();
  await first.goto(base + path);
  await first.waitForFunction(() => window.benchRecord.firstText !== null);
  await settle(first, path);
  const firstBytes = bytesSent() - before;
  await first.close();
  const repeat = await context.newPage();
  await repeat.evaluateOnNewDocument(instrument);
  const answered = answers.length;
  const again = bytesSent();
  await repeat.goto(base + path);
  await repeat.waitForFunction(() => window.benchRecord.firstText !== null);
  // Long enough for the browser's own check of the service worker's script after a navigation.
  await repeat.waitForNetworkIdle({ idleTime: 1000 });
  const repeatBytes = bytesSent() - again;
  const repeatAnswers = answers.slice(answered);
  await context.close();
  return { firstBytes, repeatBytes, repeatAnswers };
}

// A browser context whose service worker keeps the page, for the loads with the network gone.
const offline = await browser.createBrowserContext();
{
  const page = await offline.newPage();
  await page.evaluateOnNewDocument(instrument);
  await page.goto(base + 'index.html');
  await settle(page, 'index.html');
  await page.close();
}
async function offlineLoadTime() {
  const page = await offline.newPage();
  await page.setOfflineMode(true);
  await page.evaluateOnNewDocument(instrument);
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
const pages = [['program', program], ['plainProgram', plainProgram], ['floor', floor]];
const echoes = { program: [], plainProgram: [], floor: [] };
const frames = { program: [], plainProgram: [], floor: [] };
const paused = { program: [], plainProgram: [], floor: [] };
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
    } else {
      paused[name].push(times.frame);
    }
  }
  if (i % 60 === 59) {
    await program.page.keyboard.type('\r1\r');
    await plainProgram.page.keyboard.type('\r1\r');
    await floor.page.keyboard.type('\r');
  }
}
await browser.close();

let scores = null;
if (kLighthouse) {
  const { runLighthouse } = await import('./lighthouse.mjs');
  scores = await runLighthouse(base + 'index.html');
}
server.close();

const figures = [figure('(a) page load until the first text', loads.program, loads.floor),
                 figure('(b) a key until its echo', echoes.program, echoes.floor),
                 figure('(b) without the screen-reader mode', echoes.plainProgram, echoes.floor),
                 figure('(b) the screen-reader mode\'s own cost (floor: without it)',
                        echoes.program, echoes.plainProgram),
                 figure('(c) a key until the frame that draws it', frames.program, frames.floor),
                 figure('(c) the screen-reader mode\'s own cost (floor: without it)',
                        frames.program, frames.plainProgram),
                 figure('(d) as (c), the key after a pause of a second', paused.program,
                        paused.floor),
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
const firstProgram = median(visits.program.map((v) => v.firstBytes));
const firstFloor = median(visits.floor.map((v) => v.firstBytes));
const repeatProgram = median(visits.program.map((v) => v.repeatBytes));
console.log('\n| Bytes the server sends (headers included) | vigenere | floor | ratio |');
console.log('|---|---|---|---|');
console.log(`| (f) a first visit | ${firstProgram} | ${firstFloor} | ` +
            `${(firstProgram / firstFloor).toFixed(2)} |`);
console.log(`| (g) a repeat visit | ${repeatProgram} | ` +
            `${median(visits.floor.map((v) => v.repeatBytes))} | |`);
const repeatAnswers = visits.program[0].repeatAnswers.join(', ') || 'none';
console.log(`\nThe repeat visit's answers: ${repeatAnswers}`);
if (scores !== null) {
  const { describe } = await import('./lighthouse.mjs');
  console.log(`\nLighthouse 12, its phone on a slow line: ${describe(scores)}`);
  console.log(`Its audits short of full marks: ${scores.failed.join(', ') || 'none'}`);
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
