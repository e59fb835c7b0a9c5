// The keys as a person types them into the page: the control keys the line input ignores, the
// break by key and by button, a malformed answer, Cyrillic and characters the table lacks, the
// Esc wait, and keys typed before the program has started.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  endedStatus, expectScreen, openBrowser, openPage, press, readStatus, sleep,
  stoppedByBreakStatus, type, waitForStatus,
} from './harness.mjs';
import {
  decryption, encryption, kBanner, kClosing, kKeyIntroduction, kKeyPrompt, kPrompt, keyCommand,
  screenOf,
} from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// The screen while the key is being typed: `typed` so far on the row under the prompt.
function typingKey(typed) {
  return screenOf([...kBanner, kPrompt + '1', kKeyIntroduction, kKeyPrompt, typed]);
}

test('Ctrl-C is an ignored key, not the break', async () => {
  const { page, close } = await openPage(session);
  await type(page, '1\rlem');
  await press(page, 'c', ['Control']);
  await type(page, 'on\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  assert.equal(await readStatus(page), 'Running');
  await close();
});

test('the break, by Ctrl+Pause, Ctrl+Cancel and the page\'s button, stops the program with ^C ' +
     'and 255',
     async () => {
  const cases = [
    { name: 'Ctrl+Pause', stop: (page) => press(page, 'Pause', ['Control']) },
    // A keyboard whose break has a code of its own: Ctrl with the key "Cancel".
    { name: 'Ctrl+Cancel', stop: (page) => press(page, 'Abort', ['Control']) },
    { name: 'the button', stop: (page) => page.click('#break-button') },
  ];
  for (const { name, stop } of cases) {
    const { page, close } = await openPage(session);
    await type(page, '1\rlem');
    await expectScreen(page, typingKey('lem'));
    await stop(page);
    await waitForStatus(page, stoppedByBreakStatus());
    await expectScreen(page, screenOf([...kBanner, kPrompt + '1', kKeyIntroduction, kKeyPrompt,
                                       'lem^C', '']));
    assert.equal(await page.$eval('#run-again', (button) => button.hidden), false, name);
    await close();
  }
});

test('Pause without Ctrl is no break, nor any key of the line', async () => {
  const { page, close } = await openPage(session);
  await type(page, '1\rlem');
  await press(page, 'Pause');
  await press(page, 'Abort');
  await type(page, 'on\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  assert.equal(await readStatus(page), 'Running');
  await close();
});

test('a menu answer that is not a number stops the program with the report and 106', async () => {
  const opened = await openPage(session);
  await type(opened.page, 'x\r');
  const report = 'Runtime error 106 at 0001:0040.';
  await waitForStatus(opened.page, endedStatus(106, report));
  assert.ok(opened.log.console.includes(report), opened.log.console.join('\n'));
  await expectScreen(opened.page, screenOf([...kBanner, kPrompt + 'x', '']));
  await opened.close();
});

// é, €, 日 and 😀 take two, three and four bytes in UTF-8: none is in the table.
test('Cyrillic is typed and echoed; characters the table lacks are dropped', async () => {
  const { page, close } = await openPage(session);
  await type(page, '1\rжёлтый é€日😀 lemon№\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('жёлтый  lemon№', 'LEMON'),
                                     kPrompt]));
  await close();
});

test('Esc alone erases the line; Esc with a key within 50 ms is one ignored key', async () => {
  const { page, close } = await openPage(session);
  await type(page, '1\rabc');
  await press(page, 'Escape');
  await expectScreen(page, typingKey(''));
  await type(page, 'ab');
  // Esc and x pressed at once, and Alt+x, which the terminal sends as Esc and x together.
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  await Promise.all([page.keyboard.press('Escape'), page.keyboard.press('x')]);
  await press(page, 'x', ['Alt']);
  await sleep(100);
  await expectScreen(page, typingKey('ab'));
  await type(page, 'c\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('abc', 'ABC'), kPrompt]));
  await close();
});

// The Vigenère cipher of the letters of `text` under the letters of `key`, in capitals.
function encrypt(text, key) {
  const letters = text.toUpperCase().replace(/[^A-Z]/g, '');
  const shifts = key.toUpperCase().replace(/[^A-Z]/g, '');
  let out = '';
  for (let i = 0; i < letters.length; ++i) {
    const code = (letters.charCodeAt(i) - 65 + shifts.charCodeAt(i % shifts.length) - 65) % 26;
    out += String.fromCharCode(65 + code);
  }
  return out;
}

// The rows a line takes on the 80 columns.
function rowsOf(line) {
  const rows = [];
  for (let at = 0; at < line.length; at += 80) rows.push(line.slice(at, at + 80));
  return rows.length > 0 ? rows : [''];
}

// A page whose program's code is held back until `releaseProgram` is called, so that keys are
// typed before the program has started.
async function openHeldPage() {
  let releaseProgram;
  const held = new Promise((resolve) => {
    releaseProgram = resolve;
  });
  const opened = await openPage(session, {
    start: false,
    beforeLoad: async (page) => {
      await page.setRequestInterception(true);
      page.on('request', async (request) => {
        if (request.url().endsWith('.wasm')) await held;
        await request.continue();
      });
    },
  });
  await opened.page.goto(opened.url);
  return { ...opened, releaseProgram };
}

// An Esc typed before the start with a key right after it was one key without a character for
// the person who typed it: the program reaching it late, its wait long over, must not split it
// into an Esc that erases the line and a letter.
test('Esc with a key at once, typed before the program has started, is one ignored key', async () => {
  const { page, releaseProgram, close } = await openHeldPage();
  await type(page, '1\rab');
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  await Promise.all([page.keyboard.press('Escape'), page.keyboard.press('x')]);
  await type(page, 'c\r');
  await sleep(100);
  releaseProgram();
  await waitForStatus(page, 'Running');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('abc', 'ABC'), kPrompt]));
  await close();
});

test('200 keys typed before the program has started all arrive, in order', async () => {
  const { page, releaseProgram, close } = await openHeldPage();
  const key = 'abcdefgh'.repeat(8);
  const plaintext = 'attack at dawn, '.repeat(8).slice(0, 126);
  const keys = `1\r${key}\r2\r${plaintext}\r3\r4\r`;
  assert.equal(keys.length, 200);
  await type(page, keys);
  assert.equal(await readStatus(page), 'Starting');
  releaseProgram();
  await waitForStatus(page, 'Running');
  const ciphertext = encrypt(plaintext, key);
  const lines = [...kBanner, ...keyCommand(key, key.toUpperCase()),
                 ...encryption(plaintext, ciphertext), ...decryption(encrypt(plaintext, 'a')),
                 kPrompt + '4', kClosing];
  await expectScreen(page, screenOf(lines.flatMap(rowsOf)));
  await close();
});

test('an idle page uses no processor time while the program waits for a key', async () => {
  const { page, close } = await openPage(session);
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  // The screen reader's rows follow output once, up to a second after it (xterm.js gathers
  // them): that work is over before the idle second begins.
  await sleep(1100);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((metric) => metric.name === 'TaskDuration').value;
  const before = await taskSeconds();
  await sleep(1000);
  const busy = (await taskSeconds()) - before;
  // The metric's own calls take a little; a page that polled would take far more.
  assert.ok(busy < 0.02, `${(busy * 1000).toFixed(1)} ms of tasks in an idle second`);
  await close();
});

test('on a touch screen, Esc, Enter and Ctrl+Break are keys under the terminal', async () => {
  const { page, close } = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 390, height: 800, isMobile: true,
                                             hasTouch: true }),
  });
  await type(page, '1\rabc');
  await expectScreen(page, typingKey('abc'));
  await page.tap('#escape-key');
  await expectScreen(page, typingKey(''));
  // A tap, like a click, gives the focus back to the terminal.
  await page.keyboard.type('lemon');
  await page.tap('#enter-key');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  await page.tap('#break-button');
  await waitForStatus(page, stoppedByBreakStatus());
  // After the end none of the three has anything to type to; at Run again all three have.
  const kRunKeys = ['#escape-key', '#enter-key', '#break-button'];
  const unavailable = () => Promise.all(kRunKeys.map((key) => page.$eval(
    key, (button) => button.getAttribute('aria-disabled'))));
  assert.deepEqual(await unavailable(), ['true', 'true', 'true']);
  await page.tap('#run-again');
  await waitForStatus(page, 'Running');
  assert.deepEqual(await unavailable(), ['false', 'false', 'false']);
  await page.keyboard.type('1');
  await page.tap('#enter-key');
  await expectScreen(page, typingKey(''));
  await close();
});

test('the touch keys are available from the page\'s load, and what they type ahead is kept',
     async () => {
  const { page, url, close } = await openPage(session, {
    start: false,
    beforeLoad: (page) => page.setViewport({ width: 390, height: 800, isMobile: true,
                                             hasTouch: true }),
  });
  // The program held back: its code arrives only once both keys have been tapped.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('.wasm')) held.then(() => request.continue());
    else request.continue();
  });
  await page.goto(url);
  await page.waitForSelector('#app:not(.starting)');
  assert.notEqual(await readStatus(page), 'Running');
  for (const key of ['#escape-key', '#enter-key', '#break-button']) {
    assert.notEqual(await page.$eval(key, (button) => button.getAttribute('aria-disabled')),
                    'true', key);
  }
  await page.keyboard.type('1');
  await page.tap('#enter-key');
  await page.keyboard.type('lemon');
  await page.tap('#enter-key');
  release();
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  await close();
});

test('with text selected, Ctrl+Shift+C and the browser\'s Copy copy it; Ctrl+C does not',
     async () => {
  const { page, origin, close } = await openPage(session);
  await session.context.overridePermissions(origin, ['clipboard-read', 'clipboard-write',
                                                     'clipboard-sanitized-write']);
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const select = (row) => page.evaluate((row) => {
    window.vigenerePage.terminal.select(0, row, 14);
  }, row);
  const setClipboard = (text) => page.evaluate((text) => navigator.clipboard.writeText(text), text);

  await select(3);
  await press(page, 'C', ['Control', 'Shift']);
  await waitUntilClipboard(clipboard, '1 - генерация ');
  await setClipboard('before');
  await select(0);
  await press(page, 'c', ['Control']);
  await sleep(100);
  assert.equal(await clipboard(), 'before');
  // The program took Ctrl+C as typed: the selection is gone, as after any key typed.
  await select(0);
  await page.evaluate(() => document.execCommand('copy'));
  await waitUntilClipboard(clipboard, 'Демонстрация к');
  assert.equal(await readStatus(page), 'Running');
  await close();
});

async function waitUntilClipboard(clipboard, text) {
  for (let tries = 0; tries < 100 && (await clipboard()) !== text; ++tries) await sleep(20);
  assert.equal(await clipboard(), text);
}
