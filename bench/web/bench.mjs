// The page's figures beside a floor page (floor.html: xterm.js alone, echoing its data events):
// (a) page load until the first text is on the terminal, and (b) a key until its echo is on the
// terminal, each timed inside the page (from the navigation's start, from the key's keydown,
// until xterm.js has parsed the write), vigenere and the floor measured back to back, pair by
// pair, in one run of Debian's headless Chromium. Prints the medians, the ratios' median and
// quartiles, and the sizes of what the page loads.
//   node bench/web/bench.mjs SITE [--loads=N] [--keys=N]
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

const launchArgs = ['--no-first-run', '--disable-gpu', '--disable-background-timer-throttling',
                    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
if (process.getuid && process.getuid() === 0) launchArgs.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: launchArgs,
});

// Installed before each page's scripts: every terminal the page makes records when its writes
// were parsed, the first text's time, and each key's time from keydown to the next write parsed.
function instrument() {
  const record = { firstText: null, keyDown: null, echoes: [] };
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
              record.echoes.push(now - record.keyDown);
              record.keyDown = null;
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

// Presses `key` and answers the time until its echo was parsed.
async function echoTime(page, key) {
  const before = await page.evaluate(() => window.benchRecord.echoes.length);
  await page.keyboard.press(key);
  await page.waitForFunction((count) => window.benchRecord.echoes.length > count, {}, before);
  return page.evaluate(() => window.benchRecord.echoes.at(-1));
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

// One load of each first, not counted: the disk's and the compiler's caches warm up.
await loadTime('index.html');
await loadTime('floor.html');
const loads = { program: [], floor: [] };
for (let i = 0; i < kLoads; ++i) {
  loads.program.push(await loadTime('index.html'));
  loads.floor.push(await loadTime('floor.html'));
}

// The keys: letters at the key prompt of the program and at the floor's, each line ended and a
// new key command begun (not timed) before the line input's 126 characters are reached.
const program = await openPage('index.html');
await program.page.waitForFunction(
  () => document.getElementById('status-text').textContent === 'Running');
await program.page.keyboard.type('1\r');
const floor = await openPage('floor.html');
const echoes = { program: [], floor: [] };
for (let i = 0; i < kKeys; ++i) {
  const key = String.fromCharCode(97 + (i % 26));
  echoes.program.push(await echoTime(program.page, key));
  echoes.floor.push(await echoTime(floor.page, key));
  if (i % 60 === 59) {
    await program.page.keyboard.type('\r1\r');
    await floor.page.keyboard.type('\r');
  }
}
await browser.close();
server.close();

const figures = [figure('(a) page load until the first text', loads.program, loads.floor),
                 figure('(b) a key until its echo', echoes.program, echoes.floor)];
console.log('| Figure (medians) | vigenere | floor | ratio | ratio p25-p75 | pairs |');
console.log('|---|---|---|---|---|---|');
for (const f of figures) {
  console.log(`| ${f.name} | ${f.program.toFixed(2)} ms | ${f.floor.toFixed(2)} ms | ` +
              `${f.ratio.toFixed(2)} | ${f.p25.toFixed(2)}-${f.p75.toFixed(2)} | ${f.pairs} |`);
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
