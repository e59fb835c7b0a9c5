// The files as files: a deleted file stays deleted however often it was replaced before, two
// tabs of the origin share one directory and lose nothing of each other's, a replacement of the
// same size is seen, and storage the browser clears under the page, even at the moment of a
// store, is opened again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  deleteFile, download, endedStatus, expectLastRows, openBrowser, openPage, openTab, panelSize,
  readStatus, replace, sleep, type, waitForFilesMessage, waitForPanelSize, waitForStatus,
} from './harness.mjs';
import {
  kCiphertextFileMissing, kCiphertextLoaded, kCiphertextStored, kDecrypted, kEncrypted,
  kKeyFileMissing, kKeyLabel, kKeyLoaded, kKeyStored, kPlaintextPrompt, kPrompt,
} from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// What a person does to one of the files: the program's command that stores it, Replace and
// Delete in the panel.
async function storeKey(opened, key) {
  await type(opened.page, `1\r${key}\r`);
  await expectLastRows(opened.page, [kKeyLabel + key.toUpperCase(), kKeyStored, kPrompt]);
}
async function storeCiphertext(opened, plaintext) {
  await type(opened.page, `2\r${plaintext}\r`);
  await expectLastRows(opened.page, [kCiphertextStored, kPrompt]);
}
async function replaceFile(opened, name, text) {
  await replace(opened, session, name, text);
  await waitForFilesMessage(opened.page, `${name} replaced by chosen.txt (${text.length} bytes).`);
}
async function deleteAndSee(opened, name) {
  await deleteFile(opened.page, name);
  await waitForFilesMessage(opened.page, `${name} deleted.`);
  await waitForPanelSize(opened.page, name, 'none');
}

// Whether Delete for `name` can do nothing now, as for a file that is not there.
function deleteDisabled(page, name) {
  return page.$eval(`#files tr[data-name="${name}"] .delete`,
                    (button) => button.disabled || button.getAttribute('aria-disabled') === 'true');
}

// Each file, how the program stores it, and the command that then finds it missing.
const kFiles = [
  {
    name: 'v_key.txt',
    prepare: async () => {},
    store: storeKey,
    readMissing: async (opened) => {
      await type(opened.page, '2\r');
      await expectLastRows(opened.page, [kPrompt + '2', kKeyFileMissing, kPrompt]);
    },
  },
  {
    name: 'v_cipher.txt',
    prepare: (opened) => storeKey(opened, 'key'),
    store: storeCiphertext,
    readMissing: async (opened) => {
      await type(opened.page, '3\r');
      await expectLastRows(opened.page,
                           [kPrompt + '3', kKeyLoaded, kCiphertextFileMissing, kPrompt]);
    },
  },
];

// Each sequence: "store" by the program, "replace" and "delete" in the panel, then the file is
// read; a Delete pressed again once the file is gone does nothing.
const kSequences = [
  ['store', 'store', 'delete'],
  ['store', 'replace', 'delete'],
  ['replace', 'store', 'delete'],
  ['store', 'store', 'store', 'delete', 'delete'],
];

test('a deleted file is gone for the next command, however often it was replaced before',
     async () => {
  const failures = [];
  for (const file of kFiles) {
    for (const sequence of kSequences) {
      const what = `${file.name}: ${sequence.join(', ')}`;
      const opened = await openPage(session);
      try {
        await file.prepare(opened);
        const words = ['lemon', 'orange', 'apple'];
        let deletes = 0;
        for (const step of sequence) {
          if (step === 'store') await file.store(opened, words.shift());
          if (step === 'replace') await replaceFile(opened, file.name, 'CHOSEN');
          if (step === 'delete' && deletes++ === 0) {
            await deleteAndSee(opened, file.name);
          } else if (step === 'delete') {
            assert.equal(await deleteDisabled(opened.page, file.name), true);
            await deleteFile(opened.page, file.name);
          }
        }
        await file.readMissing(opened);
        await opened.page.reload();
        await waitForStatus(opened.page, 'Running');
        assert.equal(await panelSize(opened.page, file.name), 'none');
        await file.readMissing(opened);
      } catch (error) {
        failures.push(`${what}: ${error.message.split('\n').slice(0, 12).join('\n')}`);
      }
      await opened.close();
    }
  }
  assert.deepEqual(failures, []);
});

// Two tabs of one origin are two programs started in one directory: each store writes only the
// file it replaces, each removal removes only its own file, and each tab's next command reads
// what the other stored, its panel showing it within a second.
test('two tabs share one directory: neither loses, nor brings back, what the other stored',
     async () => {
  const first = await openPage(session);
  const a = first.page;
  const b = await openTab(first);
  const tab = (page) => ({ page });

  // A stores a key; B, started before, encrypts with it.
  await a.bringToFront();
  await storeKey(tab(a), 'lemon');
  await b.bringToFront();
  await waitForPanelSize(b, 'v_key.txt', '5 bytes');
  await type(b, '2\rattack at dawn\r');
  await expectLastRows(b, [kKeyLoaded, kPlaintextPrompt, 'attack at dawn', kEncrypted,
                           'LXFOPVEFRNHR', kCiphertextStored, kPrompt]);

  // A stores a new key: B's ciphertext stays. B stores another: A's next command reads it.
  await a.bringToFront();
  await waitForPanelSize(a, 'v_cipher.txt', '12 bytes');
  await storeKey(tab(a), 'abc');
  await b.bringToFront();
  await storeKey(tab(b), 'lemon');
  await a.bringToFront();
  await type(a, '3\r');
  await expectLastRows(a, [kKeyLoaded, kCiphertextLoaded, kDecrypted, 'ATTACKATDAWN', kPrompt]);

  // A deletes the ciphertext: B's key is not brought back to A's older one, and B's panel and
  // next command see the removal.
  await deleteAndSee({ page: a }, 'v_cipher.txt');
  await b.bringToFront();
  await waitForPanelSize(b, 'v_cipher.txt', 'none');
  await type(b, '3\r');
  await expectLastRows(b, [kPrompt + '3', kKeyLoaded, kCiphertextFileMissing, kPrompt]);
  assert.equal((await download({ ...first, page: b }, 'v_key.txt')).toString('latin1'), 'LEMON');

  // B replaces the key from the panel: A's panel, in the background (told, not shown again),
  // shows it, and a new tab reads it.
  await replaceFile({ ...first, page: b }, 'v_key.txt', 'XYZ');
  await waitForPanelSize(a, 'v_key.txt', '3 bytes');
  const c = await openTab(first);
  assert.equal(await panelSize(c, 'v_key.txt'), '3 bytes');
  assert.equal(await panelSize(c, 'v_cipher.txt'), 'none');
  await first.close();
});

// Clearing the site's data while the page is open (as the browser's "clear site data" does)
// closes the page's database connection: the page opens it again.
test('storage cleared under the open page: the panel shows it empty, the next store succeeds',
     async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await storeKey(opened, 'lemon');
  const cdp = await page.createCDPSession();
  await cdp.send('Storage.clearDataForOrigin', {
    origin: opened.origin, storageTypes: 'indexeddb',
  });
  await waitForPanelSize(page, 'v_key.txt', 'none');
  await storeKey(opened, 'orange');
  await waitForPanelSize(page, 'v_key.txt', '6 bytes');
  await waitForStatus(page, 'Running');
  await page.reload();
  await waitForStatus(page, 'Running');
  assert.equal(await panelSize(page, 'v_key.txt'), '6 bytes');
  // And after Run again as well.
  await type(page, '4\r\r');
  await waitForStatus(page, endedStatus(0));
  await cdp.send('Storage.clearDataForOrigin', {
    origin: opened.origin, storageTypes: 'indexeddb',
  }).catch(() => {});
  await page.click('#run-again');
  await waitForStatus(page, 'Running');
  await storeKey(opened, 'lime');
  await waitForPanelSize(page, 'v_key.txt', '4 bytes');
  await opened.close();
});

// Replace with a file of the same size as the one it replaces: the bytes are new though the
// size is not, and both tabs' next command and Download have them.
test('a key replaced by one of the same size is the one both tabs encrypt with and download',
     async () => {
  const first = await openPage(session);
  const a = first.page;
  const b = await openTab(first);
  await a.bringToFront();
  await storeKey(first, 'lemon');
  await replaceFile(first, 'v_key.txt', 'APPLE');
  for (const page of [a, b]) {
    await page.bringToFront();
    await type(page, '2\rattack at dawn\r');
    await expectLastRows(page, [kEncrypted, 'AIILGKPIOEWC', kCiphertextStored, kPrompt]);
    assert.equal((await download({ ...first, page }, 'v_key.txt')).toString('latin1'), 'APPLE');
  }
  await first.close();
});

// The site's data cleared at the moment of the Enter that stores a key, a little before it or
// a little after: the dialogue goes on, the panel shows what the storage holds, and the other
// tab goes on hearing this one.
test('a key stored as the site\'s data is cleared: the dialogue goes on, nothing hangs',
     async () => {
  for (const delay of [-1, 0, 1, 2, 5]) {
    const first = await openPage(session);
    const { page } = first;
    const other = await openTab(first);
    await page.bringToFront();
    const cdp = await page.createCDPSession();
    const clear = () => cdp.send('Storage.clearDataForOrigin', {
      origin: first.origin, storageTypes: 'indexeddb',
    });
    await type(page, '1\rlemon');
    const clearing = delay < 0 ? clear() : sleep(delay).then(clear);
    await page.keyboard.press('Enter');
    await clearing;
    await expectLastRows(page, [kKeyLabel + 'LEMON', kKeyStored, kPrompt]);
    assert.equal(await readStatus(page), 'Running', `delay ${delay}`);
    const shown = await panelSize(page, 'v_key.txt');
    await storeKey(first, 'orange');
    await waitForPanelSize(other, 'v_key.txt', '6 bytes');
    await page.reload();
    await waitForStatus(page, 'Running');
    assert.equal(await panelSize(page, 'v_key.txt'), '6 bytes', `delay ${delay} (${shown})`);
    await first.close();
  }
});
