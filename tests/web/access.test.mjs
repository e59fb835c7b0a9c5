// Every person can use the page: the keyboard reaches every control and leaves the terminal as
// it came, the focus is where a person expects it after a button, a screen reader reads the
// dialogue, and axe-core finds nothing against WCAG 2.1 A and AA.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { readPalette } from '../../web/tools/palette.mjs';

import {
  endedStatus, expectLastRows, expectScreen, expectView, openBrowser, openPage,
  stoppedByBreakStatus, type, waitForFilesMessage, waitForPanelSize, waitForStatus, waitForView,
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
      ? document.getElementById('terminal-pan') : element;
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
  const { page, close } = await openPage(session);
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  await waitForView(page);
  assert.equal(await focused(page), 'terminal');
  assert.ok(await focusVisible(page));
  // An Esc just before the Tab, its sequence still pending, keeps no one in the terminal.
  await type(page, '1\rab');
  await page.keyboard.press('Escape');
  assert.deepEqual(await tabs(page, 11), [kBreak, ...kViewControls, ...kFileControls]);
  assert.deepEqual(await tabs(page, 11, true),
                   [...kFileControls.slice(0, -1).reverse(), ...[...kViewControls].reverse(),
                    kBreak, 'terminal']);
  // The program took no Tab: the line Esc erased takes the key as if nothing had come between.
  await type(page, 'c\r');
  await expectLastRows(page, ['c', 'Ваш ключ: C', kKeyStored, kPrompt]);

  // Once the program has ended, Run again follows Ctrl+Break.
  await type(page, '4\r\r');
  await waitForStatus(page, endedStatus(0));
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  assert.deepEqual(await tabs(page, 12), [kBreak, 'Run again', ...kViewControls,
                                          ...kFileControls]);
  await close();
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
  await waitForStatus(page, stoppedByBreakStatus());
  assert.equal(await focused(page), kBreak);
  await opened.close();
});

// Every text the accessibility tree holds, depth first.
function treeTexts(node, into = []) {
  if (node.name) into.push(node.name);
  if (node.value) into.push(String(node.value));
  (node.children || []).forEach((child) => treeTexts(child, into));
  return into;
}

test('a screen reader reads the dialogue: the rows are in the accessibility tree', async () => {
  const { page, close } = await openPage(session);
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
  await close();
});

test('the dialogue is marked Russian wherever it is read out, the page\'s own words English',
     async () => {
  const { page, close } = await openPage(session);
  await type(page, '1\rlemon\r');
  await waitForRows(page);
  // Each element's language as a screen reader takes it: its own mark, else its ancestors'.
  const languages = await page.evaluate(() => {
    const language = (selector) => [...document.querySelectorAll(selector)].map(
      (element) => element.closest('[lang]').lang);
    return {
      russian: [...language('.xterm-accessibility-tree > *'), ...language('.xterm-rows > *'),
                ...language('.live-region')],
      english: [...language('h1, .intro, #status-text, #report, button, #files th'),
                ...language('#terminal'), ...language('.xterm-helper-textarea')],
    };
  });
  assert.ok(languages.russian.length >= 50, 'the rows and the live region are there');
  assert.deepEqual([...new Set(languages.russian)], ['ru']);
  assert.deepEqual([...new Set(languages.english)], ['en']);
  await close();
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
  await opened.close();

  // A phone's: the columns panned, the touch keys shown.
  const phone = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 390, height: 844, isMobile: true,
                                             hasTouch: true }),
  });
  await expectScreen(phone.page, screenOf([...kBanner, kPrompt]));
  await waitForView(phone.page);
  assert.deepEqual(await audit(phone.page), [], 'a phone');
  await phone.close();
});

// The colours of a screenshot, read in a blank page of the browser's own (the site's policy
// admits no image of data): `pixel(x, y)` is [r, g, b].
async function screenshotPixels(session, png) {
  const blank = await session.browser.newPage();
  const { width, height, data } = await blank.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { width: image.width, height: image.height,
             data: Array.from(context.getImageData(0, 0, image.width, image.height).data) };
  }, png);
  await blank.close();
  const pixel = (x, y) => data.slice((y * width + x) * 4, (y * width + x) * 4 + 3);
  return { width, height, pixel };
}

// The rectangle that the pixels of `colour` span, and how much of each of its four edges they
// cover (1 is the whole edge).
function outlineOf({ width, height, pixel }, colour) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  const near = (x, y) => {
    const [pr, pg, pb] = pixel(x, y);
    return Math.abs(pr - r) + Math.abs(pg - g) + Math.abs(pb - b) < 24;
  };
  let box = null;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (!near(x, y)) continue;
      box = box === null ? { left: x, right: x, top: y, bottom: y }
                         : { left: Math.min(box.left, x), right: Math.max(box.right, x),
                             top: Math.min(box.top, y), bottom: Math.max(box.bottom, y) };
    }
  }
  if (box === null) return null;
  const share = (points) => points.filter(([x, y]) => near(x, y)).length / points.length;
  const line = (length, point) => Array.from({ length }, (_, i) => point(i));
  const across = (y) => line(box.right - box.left + 1, (i) => [box.left + i, y]);
  const down = (x) => line(box.bottom - box.top + 1, (i) => [x, box.top + i]);
  return { box, edges: { top: share(across(box.top)), bottom: share(across(box.bottom)),
                         left: share(down(box.left)), right: share(down(box.right)) } };
}

test('at 320 px the console\'s whole focus outline shows, panned to either end', async () => {
  const focusColour = readPalette(readFileSync(join(root, 'web/page.css'), 'utf8'))
    .get('focus-outline');
  const { page, close } = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 320, height: 640 }),
  });
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  const panned = () => page.$eval('#terminal-pan', (pan) => ({
    scroll: pan.scrollLeft, room: pan.scrollWidth - pan.clientWidth,
    rect: pan.getBoundingClientRect().toJSON(),
  }));
  const check = async (where) => {
    const pan = await panned();
    assert.ok(pan.room > 0, 'the console pans at 320 px');
    const shot = outlineOf(await screenshotPixels(session, await page.screenshot({
      encoding: 'base64' })), focusColour);
    assert.notEqual(shot, null, `${where}: no outline`);
    for (const [edge, share] of Object.entries(shot.edges)) {
      assert.ok(share > 0.95, `${where}: the outline's ${edge} edge shows ${share.toFixed(2)}`);
    }
    // The outline goes round the whole box that the console is seen in.
    assert.ok(shot.box.left < pan.rect.left && shot.box.right >= pan.rect.right - 1 &&
              shot.box.top < pan.rect.top && shot.box.bottom >= pan.rect.bottom - 1,
              `${where}: outline ${JSON.stringify(shot.box)}, box ${JSON.stringify(pan.rect)}`);
    assert.ok(shot.box.left >= 0 && shot.box.right < 320, `${where}: inside the window`);
    return pan;
  };
  assert.equal((await check('at the first column')).scroll, 0);
  // A long key: the cursor far to the right, the console panned after it.
  await type(page, '1\r' + 'a'.repeat(70));
  await page.waitForFunction(() => document.getElementById('terminal-pan').scrollLeft > 0);
  const pan = await check('panned to the cursor');
  assert.ok(pan.scroll > 0);
  await close();
});
