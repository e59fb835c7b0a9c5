// The teaching view's cost to the console: the page as built, with the view, beside the same
// page with the view left out (a teaching_view.js that opens nothing, the site sealed again),
// pair by pair in one run of Debian's headless Chromium. (v1) a key typed just after a store
// (the key command's Enter, whose store the view follows), until its echo is parsed and until
// the end of the frame that draws it; (v2) the Enter of command 2 until the next prompt is
// parsed (the ciphertext stored and the view told of it). Prints each side's median and
// quartiles, and the view's bytes on a line of their own: its modules, its module's wasm, its
// frame in index.html and its rules in page.css.
//   node bench/web/view_bench.mjs SITE [--samples=N]
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { sealSite } from '../../web/tools/seal-site.mjs';
import { serveSite } from '../../web/tools/site-server.mjs';
import { launchBrowser, quantile } from './bench_support.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = join(here, '../..');

const args = process.argv.slice(2);
const site = args.find((arg) => !arg.startsWith('--')) || join(root, 'build/site');
const samplesArg = args.find((arg) => arg.startsWith('--samples='));
const kSamples = samplesArg ? Number(samplesArg.split('=')[1]) : 60;
const kPrompt = 'Выберите режим работы: ';

// The site with the view, and a copy of it without: there the view's module opens nothing, so
// that neither its code nor lesson.wasm is fetched.
const withView = mkdtempSync(join(tmpdir(), 'vigenere-view-bench-'));
const withoutView = mkdtempSync(join(tmpdir(), 'vigenere-no-view-bench-'));
cpSync(site, withView, { recursive: true });
cpSync(site, withoutView, { recursive: true });
writeFileSync(join(withoutView, 'teaching_view.js'),
              'export async function openTeachingView() { return null; }\n');
sealSite(withoutView);

// Isolated pages read a clock of microseconds; the others' is rounded to a tenth of a millisecond.
const isolated = { 'Cross-Origin-Opener-Policy': 'same-origin',
                   'Cross-Origin-Embedder-Policy': 'require-corp' };
const servers = [await serveSite(withView, 0, isolated), await serveSite(withoutView, 0, isolated)];
const urls = servers.map((server) => `http://127.0.0.1:${server.address().port}/`);
const browser = await launchBrowser();

// Installed before the page's scripts: the time from the last keydown to the first write
// parsed after it that satisfies the test asked for (any write, or one that leaves the cursor
// behind the menu's prompt), and to the end of the frame after that write.
function instrument() {
  const record = { keyDown: null, until: 'write', times: [] };
  window.viewBench = record;
  document.addEventListener('keydown', () => {
    record.keyDown = performance.now();
  }, true);
  const atPrompt = (terminal) => {
    const buffer = terminal.buffer.active;
    const row = buffer.getLine(buffer.cursorY).translateToString(true);
    return row.startsWith('Выберите режим работы:') && buffer.cursorX === 23;
  };
  let wrapped;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => wrapped,
    set: (Original) => {
      wrapped = class extends Original {
        constructor(...options) {
          super(...options);
          this.onWriteParsed(() => {
            if (record.keyDown === null) return;
            if (record.until === 'prompt' && !atPrompt(this)) return;
            const keyDown = record.keyDown;
            const parsed = performance.now() - keyDown;
            record.keyDown = null;
            requestAnimationFrame(() => setTimeout(() => {
              record.times.push({ parsed, frame: performance.now() - keyDown });
            }, 0));
          });
        }
      };
    },
  });
}

async function openPage(url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(instrument);
  await page.goto(url);
  await page.waitForFunction(
    () => document.getElementById('status-text').textContent === 'Running');
  return { context, page };
}

// Types `text` untimed and waits until the cursor's row reads `row` with the cursor at its end.
async function typeUntil(page, text, row) {
  await page.evaluate(() => {
    window.viewBench.until = 'none';
    window.vigenerePage.terminal.focus();
  });
  await page.keyboard.type(text);
  await page.waitForFunction((wanted) => {
    const buffer = window.vigenerePage.terminal.buffer.active;
    return buffer.cursorX === wanted.length &&
           buffer.getLine(buffer.cursorY).translateToString(true).trimEnd() === wanted.trimEnd();
  }, { polling: 'raf' }, row);
}

// Presses `key` and answers its times, once the write it waits for has been drawn.
async function timed(page, key, until) {
  const before = await page.evaluate((wanted) => {
    window.viewBench.until = wanted;
    return window.viewBench.times.length;
  }, until);
  await page.keyboard.press(key);
  await page.waitForFunction((count) => window.viewBench.times.length > count, {}, before);
  return page.evaluate(() => window.viewBench.times.at(-1));
}


const pages = [await openPage(urls[0]), await openPage(urls[1])];
const times = { echo: [[], []], frame: [[], []], prompt: [[], []] };
for (let i = 0; i < kSamples + 3; ++i) {
  for (const [side, { page }] of pages.entries()) {
    await page.bringToFront();
    // A key stored, then at once a key at the menu's prompt (7, which the menu ignores).
    await typeUntil(page, `1\rkey${String.fromCharCode(97 + (i % 26))}\r`, kPrompt);
    const echo = await timed(page, '7', 'write');
    await typeUntil(page, '\r', kPrompt);
    await typeUntil(page, '2\rattack at dawn', 'attack at dawn');
    const prompt = await timed(page, 'Enter', 'prompt');
    // The first few of each, not counted: the caches warm up.
    if (i < 3) continue;
    times.echo[side].push(echo.parsed);
    times.frame[side].push(echo.frame);
    times.prompt[side].push(prompt.parsed);
  }
}
await browser.close();
servers.forEach((server) => server.close());

console.log('The teaching view beside the console (`bench/web/view_bench.mjs`): the page as ' +
            'built, and the same\npage with the view left out, pair by pair:\n');
const describe = (values) => `${quantile(values, 0.5).toFixed(2)} ms | ` +
  `${quantile(values, 0.25).toFixed(2)}-${quantile(values, 0.75).toFixed(2)} ms`;
console.log('| The view\'s cost (medians) | with the view | p25-p75 | without | p25-p75 | ' +
            'samples |');
console.log('|---|---|---|---|---|---|');
for (const [name, values] of [
  ['(v1) a key just after a store, until its echo', times.echo],
  ['(v1) the same key, until the frame that draws it', times.frame],
  ['(v2) the Enter of command 2, until the next prompt', times.prompt],
]) {
  console.log(`| ${name} | ${describe(values[0])} | ${describe(values[1])} | ` +
              `${values[0].length} |`);
}

// The view's bytes: its modules and wasm whole, its frame in the page and its rules in the style.
const text = (name) => readFileSync(join(site, name), 'utf8');
const html = text('index.html');
const frame = html.slice(html.indexOf('<section id="lesson"'),
                         html.indexOf('</section>', html.indexOf('<section id="lesson"')) + 10);
const css = text('page.css');
const rules = css.slice(css.indexOf('/* The teaching view'));
const parts = [...['teaching_view.js', 'lesson_module.js', 'letter_steps.js', 'lesson.wasm']
  .map((name) => readFileSync(join(site, name))), Buffer.from(frame), Buffer.from(rules)];
const bytes = parts.reduce((sum, part) => sum + part.length, 0);
const gzipped = parts.reduce((sum, part) => sum + gzipSync(part, { level: 9 }).length, 0);
console.log(`\nThe view's bytes: ${bytes} (gzip -9, each part alone: ${gzipped}), loaded after ` +
            'the console\'s first text');
rmSync(withView, { recursive: true, force: true });
rmSync(withoutView, { recursive: true, force: true });
