// The whole dialogue on the page, the files through its panel, a new run, what the page asks of
// the network, and the one line of a page that cannot start: keys typed into the terminal, the
// screen read row by row, the files downloaded.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  download, endedStatus, expectScreen, openBrowser, openPage, panelSize, readCursor, replace,
  sleep, type, waitForFilesMessage, waitForPanelSize, waitForStatus,
} from './harness.mjs';
import {
  decryption, encryption, kBanner, kCiphertextLoaded, kClosing, kKeyLoaded, kPrompt, keyCommand,
  kDecrypted, kKeyFileMissing, screenOf,
} from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

test('the whole dialogue: a key, an encryption, a decryption, then 4 and Enter end it with 0',
     async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  assert.deepEqual(await readCursor(page), { column: 23, row: 7 });
  assert.equal(await panelSize(page, 'v_key.txt'), 'none');
  // The storage keeps the files: no note says otherwise.
  assert.equal(await page.$eval('#storage-note', (note) => note.hidden), true);

  await type(page, '1\rlemon\r');
  const afterKey = [...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt];
  await expectScreen(page, screenOf(afterKey));
  await waitForPanelSize(page, 'v_key.txt', '5 bytes');

  await type(page, '2\rattack at dawn\r3\r4\r');
  const lines = [...kBanner, ...keyCommand('lemon', 'LEMON'),
                 ...encryption('attack at dawn', 'LXFOPVEFRNHR'), ...decryption('ATTACKATDAWN'),
                 kPrompt + '4', kClosing];
  await expectScreen(page, screenOf(lines));
  assert.deepEqual(await readCursor(page), { column: 37, row: 24 });
  await waitForStatus(page, 'Running');

  await type(page, '\r');
  await waitForStatus(page, endedStatus(0));
  // The Enter's echo is the program's last output.
  const ended = screenOf([...lines, '']);
  await expectScreen(page, ended);
  assert.equal(await page.$eval('#run-again', (button) => button.hidden), false);
  assert.ok(opened.log.console.includes('vigenere: ended with exit code 0'));

  assert.equal((await download(opened, 'v_key.txt')).toString('latin1'), 'LEMON');
  assert.equal((await download(opened, 'v_cipher.txt')).toString('latin1'), 'LXFOPVEFRNHR');
  // Keys typed after the end reach nothing.
  await type(page, '1\r');
  await expectScreen(page, ended);

  const { origin } = opened;
  const foreign = opened.log.requests.filter((url) => !url.startsWith(origin + '/') &&
                                                      !url.startsWith('blob:' + origin + '/') &&
                                                      !url.startsWith('data:'));
  assert.deepEqual(foreign, []);
  assert.deepEqual(opened.log.errors, []);
  await opened.close();
});

test('the key is kept across a reload, and a new run reads it', async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await type(page, '1\rlemon\r');
  await waitForPanelSize(page, 'v_key.txt', '5 bytes');
  await page.reload();
  await waitForStatus(page, 'Running');
  assert.equal(await panelSize(page, 'v_key.txt'), '5 bytes');
  await type(page, '2\rattack at dawn\r');
  await expectScreen(page, screenOf([...kBanner, ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
                                     kPrompt]));
  await opened.close();
});

test('Replace and Delete in the panel are what the next command sees', async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await type(page, '1\rlemon\r2\rattack at dawn\r');
  await waitForPanelSize(page, 'v_cipher.txt', '12 bytes');

  // A ciphertext of "HELLO" under the key "ABC": HFNLP.
  await replace(opened, session, 'v_key.txt', 'ABC', 'other_key.txt');
  await waitForFilesMessage(page, 'v_key.txt replaced by other_key.txt (3 bytes).');
  await replace(opened, session, 'v_cipher.txt', 'HFNLP');
  await waitForFilesMessage(page, 'v_cipher.txt replaced by chosen.txt (5 bytes).');
  await waitForPanelSize(page, 'v_cipher.txt', '5 bytes');
  await type(page, '3\r');
  const decrypted = [...kBanner, ...keyCommand('lemon', 'LEMON'),
                     ...encryption('attack at dawn', 'LXFOPVEFRNHR'), ...decryption('HELLO'),
                     kPrompt];
  await expectScreen(page, screenOf(decrypted));

  await page.click('#files tr[data-name="v_key.txt"] .delete');
  await waitForFilesMessage(page, 'v_key.txt deleted.');
  await waitForPanelSize(page, 'v_key.txt', 'none');
  await type(page, '3\r');
  await expectScreen(page, screenOf([...decrypted.slice(0, -1), kPrompt + '3', kKeyFileMissing,
                                     kPrompt]));

  // An upload over 64 KiB leaves the file as it was, and says why; an empty one is a file.
  await replace(opened, session, 'v_cipher.txt', Buffer.alloc(64 * 1024 + 1, 65), 'large.txt');
  await waitForFilesMessage(page, 'v_cipher.txt not replaced: large.txt is larger than 64 KiB.');
  assert.equal((await download(opened, 'v_cipher.txt')).toString('latin1'), 'HFNLP');
  await replace(opened, session, 'v_key.txt', Buffer.alloc(64 * 1024, 66), 'largest.txt');
  await waitForFilesMessage(page, 'v_key.txt replaced by largest.txt (65536 bytes).');
  await replace(opened, session, 'v_cipher.txt', '', 'empty.txt');
  await waitForFilesMessage(page, 'v_cipher.txt replaced by empty.txt (0 bytes).');
  await waitForPanelSize(page, 'v_cipher.txt', '0 bytes');
  assert.equal((await download(opened, 'v_cipher.txt')).length, 0);
  await type(page, '3\r');
  await expectScreen(page, screenOf([...decrypted.slice(0, -1), kPrompt + '3', kKeyFileMissing,
                                     kPrompt + '3', kKeyLoaded, kCiphertextLoaded, kDecrypted, '',
                                     kPrompt]));
  await opened.close();
});

test('Run again after an end starts the program anew with the files kept, and none of the keys ' +
     'typed at the end', async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await type(page, '1\rlemon\r4\r\r');
  await waitForStatus(page, endedStatus(0));
  // Keys typed at the ended run are no one's: the next run does not get them.
  await type(page, '1\rstale\r');
  // An ended program has nothing left to break.
  const breakDisabled = () => page.$eval('#break-button',
                                         (button) => button.getAttribute('aria-disabled'));
  assert.equal(await breakDisabled(), 'true');
  await page.click('#run-again');
  await waitForStatus(page, 'Running');
  assert.equal(await page.$eval('#run-again', (button) => button.hidden), true);
  assert.equal(await breakDisabled(), 'false');
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  await type(page, '2\rattack at dawn\r3\r');
  await expectScreen(page, screenOf([...kBanner, ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
                                     kPrompt + '3', kKeyLoaded, kCiphertextLoaded, kDecrypted,
                                     'ATTACKATDAWN', kPrompt]));
  await opened.close();
});

test('without WebAssembly, or without scripts, the page says so in one line and shows no more',
     async () => {
  const cases = [
    { name: 'no WebAssembly', prepare: (page) => page.evaluateOnNewDocument(() => {
      delete window.WebAssembly;
    }), line: '#unsupported' },
    { name: 'no scripts', prepare: (page) => page.setJavaScriptEnabled(false), line: 'noscript p' },
    // The terminal's script not there: the page cannot start either. (A glue that does not load
    // is the run's to say, on the status line.)
    ...['xterm.js'].map((file) => ({
      name: `no ${file}`,
      prepare: async (page) => {
        await page.setRequestInterception(true);
        page.on('request', (request) => (request.url().endsWith(`/${file}`) ? request.abort()
                                                                           : request.continue()));
      },
      line: '#unsupported',
    })),
  ];
  for (const { name, prepare, line } of cases) {
    const { page, url, close } = await openPage(session, { beforeLoad: prepare, start: false });
    await page.goto(url);
    await sleep(300);
    const shown = await page.evaluate((line) => {
      const visible = (element) => element.checkVisibility({ visibilityProperty: true });
      return {
        line: [...document.querySelectorAll(line)].filter(visible).map((e) => e.textContent),
        controls: [...document.querySelectorAll('button, #terminal, #status')].filter(visible)
          .map((element) => element.id || element.textContent),
      };
    }, line);
    assert.equal(shown.line.length, 1, `${name}: ${JSON.stringify(shown)}`);
    assert.match(shown.line[0], /needs .*WebAssembly/, name);
    assert.deepEqual(shown.controls, [], name);
    await close();
  }
});
