// The teaching view beside the console, read as a person reads it: the three rows and the notes
// for files the real dialogue wrote and for files put in by Replace (beside what command 3
// prints), the square's trace step by step, the keyboard and the accessibility tree, play and
// reduced motion, another tab, and a phone's width.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  expectLastRows, expectView, openBrowser, openPage, openTab, readView, replace, sleep, type,
  waitForFilesMessage, waitForView,
} from './harness.mjs';
import { kCiphertextStored, kDecrypted, kKeyStored, kPrompt } from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// Stores a key and encrypts a text through the dialogue, then decrypts: what command 3 printed.
async function writeFiles(page, key, text, plaintext) {
  await type(page, `1\r${key}\r`);
  await expectLastRows(page, [kKeyStored, kPrompt]);
  await type(page, `2\r${text}\r`);
  await expectLastRows(page, [kCiphertextStored, kPrompt]);
  await decrypt(page, plaintext);
}

async function decrypt(page, plaintext) {
  await type(page, '3\r');
  await expectLastRows(page, [kDecrypted, plaintext, kPrompt]);
}

test('the three rows of the files the dialogue wrote, from the first letter each time',
     async () => {
  const { page, log, close } = await openPage(session);
  await waitForView(page);
  const kCases = [
    { key: 'lemon', text: 'attack at dawn',
      rows: { text: 'ATTACKATDAWN', key: 'LEMONLEMONLE', cipher: 'LXFOPVEFRNHR' }, notes: [],
      position: 'Letter 1 of 12: A with key L gives L' },
    { key: '', text: 'hello', rows: { text: 'HELLO', key: '', cipher: 'HELLO' },
      notes: ['The key is empty: an empty key leaves the text as it is.'],
      position: 'Letter 1 of 5: H with no key stays H',
      spoken: 'Text: HELLO. Key: none. Ciphertext: HELLO.' },
    { key: 'b', text: 'hello', rows: { text: 'HELLO', key: 'BBBBB', cipher: 'IFMMP' }, notes: [],
      position: 'Letter 1 of 5: H with key B gives I' },
    { key: 'longerkeythantext', text: 'hi', rows: { text: 'HI', key: 'LO', cipher: 'SW' },
      notes: ['The key (17 letters) is longer than the text (2): only its first 2 are used.'],
      position: 'Letter 1 of 2: H with key L gives S' },
  ];
  for (const c of kCases) {
    // A step away from the first letter, which the new files undo.
    await page.click('[data-part="next"]');
    await writeFiles(page, c.key, c.text, c.rows.text);
    await expectView(page, { rows: c.rows, notes: c.notes, position: c.position,
                             ...(c.spoken ? { spoken: c.spoken } : {}) });
  }
  assert.deepEqual(log.errors, []);
  await close();
});

test('with no files the view shows no rows and offers no step; once there are files, both',
     async () => {
  const { page, close } = await openPage(session);
  await waitForView(page);
  const seen = () => page.evaluate(() => {
    const part = (name) => document.querySelector(`#lesson [data-part="${name}"]`);
    return {
      rows: part('rows').checkVisibility(), labels: part('labels').checkVisibility(),
      spoken: part('spoken-rows').textContent,
      available: ['previous', 'play', 'next'].map(
        (name) => part(name).getAttribute('aria-disabled') !== 'true'),
    };
  });
  assert.deepEqual(await seen(), { rows: false, labels: false, spoken: '',
                                   available: [false, false, false] });
  await writeFiles(page, 'lemon', 'attack at dawn', 'ATTACKATDAWN');
  await expectView(page, { position: 'Letter 1 of 12: A with key L gives L' });
  // The rows column by column (text, key, cipher), five letters to a group, and nothing else.
  assert.deepEqual(await page.$eval('#lesson [data-part="rows"]',
                                    (rows) => Array.from(rows.childNodes, (n) => n.textContent)),
                   ['ALLTEXTMFAOOCNP', 'KLVAEETMFDORANN', 'WLHNER']);
  assert.deepEqual(await seen(), {
    rows: true, labels: true,
    spoken: 'Text: ATTACKATDAWN. Key: LEMONLEMONLE. Ciphertext: LXFOPVEFRNHR.',
    available: [true, true, true],
  });
  await close();
});

test('a lesson module that cannot load leaves the view hidden and the console as it is',
     async () => {
  const { page, log, close } = await openPage(session, {
    beforeLoad: async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (request) => (request.url().endsWith('/lesson.wasm')
        ? request.abort() : request.continue()));
    },
  });
  await writeFiles(page, 'lemon', 'attack at dawn', 'ATTACKATDAWN');
  await page.waitForFunction(() => document.getElementById('lesson').hidden,
                             { timeout: 10000, polling: 50 });
  assert.ok(log.console.some((line) => line.includes('the teaching view could not start')),
            'the console of the page says why');
  await close();
});

test('files put in by Replace: the rows are what command 3 prints, and the view says why',
     async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await waitForView(page);
  await writeFiles(page, 'lemon', 'attack at dawn', 'ATTACKATDAWN');
  const kCases = [
    { name: 'v_key.txt', bytes: 'le\r\nmon',
      rows: { text: 'ATUKERTBGJWN', key: 'LELELELELELE', cipher: 'LXFOPVEFRNHR' },
      notes: ['v_key.txt: read up to its line end (byte 13); from there on 5 bytes are ' +
              'not read; small letters count as capitals.'] },
    { name: 'v_key.txt', bytes: 'L-e 1\x1aX',
      rows: { text: 'ATUKERTBGJWN', key: 'LELELELELELE', cipher: 'LXFOPVEFRNHR' },
      notes: ['v_key.txt: read up to byte 26; from there on 2 bytes are not read; 3 bytes that ' +
              'are not Latin letters are skipped; small letters count as capitals.'] },
    { name: 'v_cipher.txt', bytes: 'lxf opv\r\nEFR',
      rows: { text: 'ATUKER', key: 'LELELE', cipher: 'LXFOPV' },
      notes: ['v_key.txt: read up to byte 26; from there on 2 bytes are not read; 3 bytes that ' +
              'are not Latin letters are skipped; small letters count as capitals.',
              'v_cipher.txt: read up to its line end (byte 13); from there on 5 bytes are ' +
              'not read; 1 byte that is not a Latin letter is skipped; small letters count as ' +
              'capitals.'] },
  ];
  for (const c of kCases) {
    await replace(opened, session, c.name, c.bytes);
    await waitForFilesMessage(page, `${c.name} replaced by chosen.txt (${c.bytes.length} bytes).`);
    await decrypt(page, c.rows.text);
    await expectView(page, { rows: c.rows, notes: c.notes });
  }
  // A file missing: command 3 stops at it, and so does the view.
  await page.click('#files tr[data-name="v_cipher.txt"] .delete');
  await expectView(page, {
    rows: { text: '', key: '', cipher: '' },
    notes: ['v_key.txt: read up to byte 26; from there on 2 bytes are not read; 3 bytes that ' +
            'are not Latin letters are skipped; small letters count as capitals.',
            'No v_cipher.txt: command 3 would say the ciphertext file is missing. ' +
            'Encrypt a text with 2.'],
    position: '', sum: '', meeting: '0 cells',
  });
  await page.click('#files tr[data-name="v_key.txt"] .delete');
  await expectView(page, {
    notes: ['No v_key.txt: command 3 would say the key file is missing. Store a key with 1.'],
  });
  await opened.close();
});

test('the trace, step by step: the key letter\'s row, the text letter\'s column, the cell and ' +
     'the sum', async () => {
  const { page, close } = await openPage(session);
  await waitForView(page);
  await writeFiles(page, 'lemon', 'attack at dawn', 'ATTACKATDAWN');
  const trace = (position, row, column, meeting, sum) => ({
    position, row, column, meeting, sum, framed: position.split(': ')[1][0],
  });
  await expectView(page, trace('Letter 1 of 12: A with key L gives L', 'L', 'A', 'L',
                               'A (0) + L (11) = 11: L'));
  await page.click('[data-part="next"]');
  await expectView(page, trace('Letter 2 of 12: T with key E gives X', 'E', 'T', 'X',
                               'T (19) + E (4) = 23: X'));
  await page.click('[data-part="next"]');
  await expectView(page, trace('Letter 3 of 12: T with key M gives F', 'M', 'T', 'F',
                               'T (19) + M (12) = 31 \u2212 26 = 5: F'));
  // The square's traced row and column: every cell of them, the headers among them.
  const marked = await page.$$eval('.lesson-square .traced', (cells) => cells.length);
  assert.equal(marked, 27 + 27 - 1);
  await page.click('[data-part="previous"]');
  await expectView(page, trace('Letter 2 of 12: T with key E gives X', 'E', 'T', 'X',
                               'T (19) + E (4) = 23: X'));

  // With an empty key: the column alone, no row and no cell.
  await writeFiles(page, '', 'hello', 'HELLO');
  await expectView(page, { row: '', column: 'H', meeting: '0 cells', sum: 'H (7), no key: H' });
  await close();
});

// What has the focus: the terminal, or a control by its name.
function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (element === window.vigenerePage.terminal.textarea) return 'terminal';
    return element.getAttribute('aria-label') || element.textContent.replace(/\s+/g, ' ').trim();
  });
}

// Every text the accessibility tree holds, depth first, with its role.
function treeTexts(node, into = []) {
  if (node.name) into.push(`${node.role}: ${node.name}`);
  (node.children || []).forEach((child) => treeTexts(child, into));
  return into;
}

test('by keyboard alone: the view\'s controls after the console\'s, its keys while it has the ' +
     'focus, and each step spoken', async () => {
  const { page, close } = await openPage(session);
  await waitForView(page);
  await writeFiles(page, 'lemon', 'attack at dawn', 'ATTACKATDAWN');
  // Keys typed in the console stay the console's: an arrow there moves no letter.
  await page.keyboard.press('ArrowRight');
  await sleep(100);
  assert.equal((await readView(page)).position, 'Letter 1 of 12: A with key L gives L');
  assert.equal((await readView(page)).announced, '', 'nothing is announced before a step');

  const seen = [];
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('Tab');
    seen.push(await focused(page));
  }
  assert.deepEqual(seen, ['Ctrl+Break (Ctrl+Pause)', 'Previous letter', 'Play', 'Next letter',
                          'The Vigenère square']);
  // From the square's box, the arrows step; Next pressed with Enter steps and keeps the focus.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await expectView(page, { announced: 'Letter 3 of 12: T with key M gives F' });
  await page.keyboard.press('End');
  await expectView(page, { announced: 'Letter 12 of 12: N with key E gives R' });
  await page.keyboard.press('ArrowLeft');
  await expectView(page, { announced: 'Letter 11 of 12: W with key L gives H' });
  // An arrow with Ctrl, Alt or Meta is the browser's, not a step.
  for (const modifier of ['Control', 'Alt', 'Meta']) {
    await page.keyboard.down(modifier);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.up(modifier);
  }
  await sleep(100);
  assert.equal((await readView(page)).position, 'Letter 11 of 12: W with key L gives H');
  await page.keyboard.press('Home');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(page), 'Next letter');
  await page.keyboard.press('Enter');
  await expectView(page, { announced: 'Letter 2 of 12: T with key E gives X', meeting: 'X' });
  assert.equal(await focused(page), 'Next letter');

  // The tree holds the step as spoken, the rows, and the square as a table with its caption.
  const texts = treeTexts(await page.accessibility.snapshot({ interestingOnly: false }));
  const has = (text) => assert.ok(texts.some((line) => line.includes(text)), `"${text}" unheard`);
  has('Letter 2 of 12: T with key E gives X');
  has('Text: ATTACKATDAWN. Key: LEMONLEMONLE. Ciphertext: LXFOPVEFRNHR.');
  has('table: The Vigenère square: a row for each key letter, a column for each text letter');
  has('columnheader: T');
  has('rowheader: E');
  // The typed program's console is still where the keys go, after a click on the view.
  await page.click('[data-part="next"]');
  assert.equal(await focused(page), 'terminal');
  await close();
});

test('play steps on without a word until the pause, which is spoken; with reduced motion ' +
     'nothing moves by itself and nothing is animated', async () => {
  const { page, close } = await openPage(session);
  await waitForView(page);
  await writeFiles(page, 'b', 'hello', 'HELLO');
  await page.click('[data-part="play"]');
  await expectView(page, { position: 'Letter 2 of 5: E with key B gives F' });
  assert.equal(await page.$eval('[data-part="play"]', (button) => button.textContent), 'Pause');
  assert.equal((await readView(page)).announced, '', 'a play speaks no step');
  await page.click('[data-part="play"]');
  const paused = (await readView(page)).position;
  await expectView(page, { announced: paused });
  assert.equal(await page.$eval('[data-part="play"]', (button) => button.textContent), 'Play');
  await sleep(1500);
  assert.equal((await readView(page)).position, paused, 'a paused play stays');
  await close();

  const still = await openPage(session, {
    beforeLoad: (page) => page.emulateMediaFeatures([
      { name: 'prefers-reduced-motion', value: 'reduce' }]),
  });
  await waitForView(still.page);
  await writeFiles(still.page, 'b', 'hello', 'HELLO');
  await sleep(1500);
  await expectView(still.page, { position: 'Letter 1 of 5: H with key B gives I' });
  const durations = await still.page.$$eval('.lesson-square td, .lesson-column',
    (cells) => [...new Set(cells.map((cell) => getComputedStyle(cell).transitionDuration))]);
  assert.deepEqual(durations, ['0s']);
  await still.close();
});

test('another tab\'s view follows the files this tab\'s program writes', async () => {
  const opened = await openPage(session);
  await waitForView(opened.page);
  const other = await openTab(opened);
  await waitForView(other);
  await expectView(other, {
    notes: ['No v_key.txt: command 3 would say the key file is missing. Store a key with 1.'],
  });
  await opened.page.bringToFront();
  await type(opened.page, '1\rlemon\r2\rattack at dawn\r');
  await expectLastRows(opened.page, [kCiphertextStored, kPrompt]);
  await other.bringToFront();
  await expectView(other, {
    rows: { text: 'ATTACKATDAWN', key: 'LEMONLEMONLE', cipher: 'LXFOPVEFRNHR' }, notes: [],
  });
  await opened.close();
});

test('a phone\'s width: the view below the console, the square scrolling in its own box to ' +
     'the traced cell, the page kept to the window', async () => {
  const opened = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 390, height: 844, isMobile: true,
                                             hasTouch: true }),
  });
  const { page } = opened;
  await waitForView(page);
  await writeFiles(page, 'zz', 'zz', 'ZZ');
  await expectView(page, { meeting: 'Y', row: 'Z', column: 'Z' });
  const layout = await page.evaluate(() => {
    const box = document.querySelector('.lesson-square-box');
    const cell = box.querySelector('td[aria-current="true"]').getBoundingClientRect();
    const shown = box.getBoundingClientRect();
    const below = (upper, lower) => document.querySelector(upper).getBoundingClientRect().bottom <=
                                    document.querySelector(lower).getBoundingClientRect().top;
    return {
      pageWidth: document.documentElement.scrollWidth,
      window: window.innerWidth,
      boxScrolls: box.scrollWidth > box.clientWidth,
      cellInBox: cell.left >= shown.left && cell.right <= shown.right,
      afterKeys: below('.controls', '#lesson'),
      beforeFiles: below('#lesson', '#files'),
    };
  });
  assert.deepEqual(layout, { pageWidth: 390, window: 390, boxScrolls: true, cellInBox: true,
                             afterKeys: true, beforeFiles: true });

  // The most letters there can be: the rows wrap in their groups, the page no wider.
  await replace(opened, session, 'v_cipher.txt', 'q'.repeat(300));
  await expectView(page, { rows: { text: 'R'.repeat(255), key: 'Z'.repeat(255),
                                   cipher: 'Q'.repeat(255) } });
  assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth,
                                             document.querySelector('.lesson-rows').scrollWidth <=
                                             document.querySelector('.lesson-rows').clientWidth]),
                   [390, true]);
  // A cell from the middle of the square is brought to the middle of the box.
  await writeFiles(page, 'm', 'm', 'M');
  await expectView(page, { meeting: 'Y', row: 'M', column: 'M' });
  const centred = () => page.evaluate(() => {
    const box = document.querySelector('.lesson-square-box');
    const cell = box.querySelector('td[aria-current="true"]').getBoundingClientRect();
    const shown = box.getBoundingClientRect();
    return Math.abs(cell.left + cell.width / 2 - (shown.left + box.clientLeft +
                                                  box.clientWidth / 2)) < 2;
  });
  const deadline = Date.now() + 5000;
  while (!(await centred()) && Date.now() < deadline) await sleep(50);
  assert.ok(await centred(), 'the traced cell in the middle of the box');
  await opened.close();
});

test('a wide window: the view beside the console, the console at its largest font', async () => {
  const { page, close } = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 1600, height: 1000 }),
  });
  await waitForView(page);
  const layout = await page.evaluate(() => {
    const terminal = document.getElementById('terminal').getBoundingClientRect();
    const view = document.getElementById('lesson').getBoundingClientRect();
    return { beside: view.left >= terminal.right, top: view.top < terminal.bottom,
             fontSize: window.vigenerePage.terminal.options.fontSize,
             pageWidth: document.documentElement.scrollWidth };
  });
  assert.deepEqual(layout, { beside: true, top: true, fontSize: 16, pageWidth: 1600 });
  await close();
});
