// Every person can use the page: the keyboard reaches every control and leaves the terminal as
// it came, the focus is where a person expects it after a button, a screen reader reads the
// dialogue, and axe-core finds nothing against WCAG 2.1 A and AA.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import {
  endedStatus, expectLastRows, expectScreen, expectView, openBrowser, openPage, type,
  waitForFilesMessage, waitForPanelSize, waitForStatus, waitForView,
} from './harness.mjs';
import {
  kBanner, kCiphertextStored, kKeyFileMissing, kKeyStored, kPrompt, screenOf,
} from './screens.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const axeSource = readFileSync(
  createRequire(join(root, 'web/package.json')).resolve('axe-core/axe.min.js'), 'utf8');

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// What has the focus, as a person hears it: the terminal, or a control by its name or its text
// (the file a panel button acts on is in its text, hidden from the eye).
function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (element === window.vigenerePage.terminal.textarea) return 'terminal';
    if (element === null || element === document.body) return 'nothing';
    return element.getAttribute('aria-label') || element.textContent.replace(/\s+/g, ' ').trim();
  });
}

// Whether the focus can be seen: an outline on the focused control, or on the console around
// the terminal's own text box.
function focusVisible(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    const shown = element === window.vigenerePage.terminal.textarea
      ? document.getElementById('terminal') : element;
    const style = getComputedStyle(shown);
    return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
  });
}

// Presses Tab (Shift+Tab when `backwards`) `count` times, answering what took the focus each
// time; the focus must be visible on each.
async function tabs(page, count, backwards = false) {
  const seen = [];
  for (let i = 0; i < count; ++i) {
    if (backwards) await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    if (backwards) await page.keyboard.up('Shift');
    seen.push(await focused(page));
    assert.ok(await focusVisible(page), `the focus on ${seen.at(-1)} cannot be seen`);
  }
  return seen;
}

const kBreak = 'Ctrl+Break (Ctrl+Pause)';
// The teaching view's, between the console's controls and the files.
const kViewControls = ['Previous letter', 'Play', 'Next letter', 'The Vigenère square'];
const kFileControls = ['Download v_key.txt', 'Replace v_key.txt', 'Delete v_key.txt',
                       'Download v_cipher.txt', 'Replace v_cipher.txt', 'Delete v_cipher.txt'];

test('Tab and Shift+Tab leave the terminal and reach every control, in order, focus visible',
     async () => {
  const { page, context } = await openPage(session);
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  await waitForView(page);
  assert.equal(await focused(page), 'terminal');
  assert.ok(await focusVisible(page));
  // An Esc just before the Tab, its sequence still pending, keeps no one in the terminal.
  await type(page, '1\rab');
  await page.keyboard.press('Escape');
  assert.deepEqual(await tabs(page, 11), [kBreak, ...kViewControls, ...kFileControls]);
  assert.deepEqual(await tabs(page, 11, true),
                   [...kFileControls.slice(0, -1).reverse(), ...[...kViewControls].reverse(), kBreak,
                    'terminal']);
  // The program took no Tab: the line Esc erased takes the key as if nothing had come between.
  await type(page, 'c\r');
  await expectLastRows(page, ['c', 'Ваш ключ: C', kKeyStored, kPrompt]);

  // Once the program has ended, Run again follows Ctrl+Break.
  await type(page, '4\r\r');
  await waitForStatus(page, endedStatus(0));
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  assert.deepEqual(await tabs(page, 12), [kBreak, 'Run again', ...kViewControls,
                                          ...kFileControls]);
  await context.close();
});

test('a click gives the focus back to the terminal; a key press on a button keeps it there',
     async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await type(page, '1\rlemon\r');
  await waitForPanelSize(page, 'v_key.txt', '5 bytes');
  // Download clicked: the next 3 and Enter are the program's, not a second download.
  await page.click('#files tr[data-name="v_key.txt"] .download');
  assert.equal(await focused(page), 'terminal');
  await page.keyboard.type('2\rattack at dawn\r');
  await expectLastRows(page, [kCiphertextStored, kPrompt]);
  await page.click('#files tr[data-name="v_key.txt"] .delete');
  await waitForFilesMessage(page, 'v_key.txt deleted.');
  assert.equal(await focused(page), 'terminal');
  await page.keyboard.type('2\r');
  await expectLastRows(page, [kPrompt + '2', kKeyFileMissing, kPrompt]);

  // From the keyboard: Delete pressed with Enter, and the focus stays on it, now with nothing to
  // delete; pressed again, it does nothing.
  await waitForView(page);
  await tabs(page, 11);
  assert.equal(await focused(page), 'Delete v_cipher.txt');
  await page.keyboard.press('Enter');
  await waitForFilesMessage(page, 'v_cipher.txt deleted.');
  await waitForPanelSize(page, 'v_cipher.txt', 'none');
  assert.equal(await focused(page), 'Delete v_cipher.txt');
  await page.keyboard.press(' ');
  assert.equal(await focused(page), 'Delete v_cipher.txt');
  // The break pressed from the keyboard keeps the focus as well.
  await tabs(page, 10, true);
  assert.equal(await focused(page), kBreak);
  await page.keyboard.press('Enter');
  await waitForStatus(page, endedStatus(255));
  assert.equal(await focused(page), kBreak);
  await opened.context.close();
});

// Every text the accessibility tree holds, depth first.
function treeTexts(node, into = []) {
  if (node.name) into.push(node.name);
  if (node.value) into.push(String(node.value));
  (node.children || []).forEach((child) => treeTexts(child, into));
  return into;
}

test('a screen reader reads the dialogue: the rows are in the accessibility tree', async () => {
  const { page, context } = await openPage(session);
  await type(page, '1\rlemon\r');
  await expectLastRows(page, ['Ваш ключ: LEMON', kKeyStored, kPrompt]);
  await waitForRows(page);
  const texts = treeTexts(await page.accessibility.snapshot({ interestingOnly: false }));
  for (const line of [kBanner[0], kBanner[3], 'Ваш ключ: LEMON', kKeyStored]) {
    assert.ok(texts.some((text) => text.includes(line)), `"${line}" is not in the tree`);
  }
  assert.ok(texts.includes("vigenere's console"), 'the console has no name');
  assert.ok(texts.includes("vigenere's console: type here"), 'the text box has no name');
  assert.ok(texts.some((text) => text.includes('Ctrl+Break')));
  await context.close();
});

// The screen reader's rows are drawn on the page's next frames, after the terminal's.
async function waitForRows(page) {
  await page.waitForFunction(() => {
    const tree = document.querySelector('.xterm-accessibility-tree');
    return tree !== null && tree.textContent.includes('Ключ записан');
  });
}

// axe-core's audit against WCAG 2.1 A and AA: the violations, by rule and the elements.
async function audit(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
    });
    return results.violations.map((violation) => ({
      rule: violation.id,
      nodes: violation.nodes.map((node) => node.target.join(' ')),
    }));
  });
}

test('axe-core finds nothing against WCAG 2.1 A and AA: first screen, both files, an end, a phone',
     async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  await waitForView(page);
  assert.deepEqual(await audit(page), [], 'the first screen');
  await type(page, '1\rlemon\r2\rattack at dawn\r');
  await waitForPanelSize(page, 'v_cipher.txt', '12 bytes');
  // The view traces a letter of the files.
  await expectView(page, { meeting: 'L' });
  assert.deepEqual(await audit(page), [], 'both files present');
  await type(page, '4\r\r');
  await waitForStatus(page, endedStatus(0));
  assert.deepEqual(await audit(page), [], 'after the end');
  await opened.context.close();

  // A phone's: the columns panned, the touch keys shown.
  const phone = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 390, height: 844, isMobile: true,
                                             hasTouch: true }),
  });
  await expectScreen(phone.page, screenOf([...kBanner, kPrompt]));
  await waitForView(phone.page);
  assert.deepEqual(await audit(phone.page), [], 'a phone');
  await phone.context.close();
});
