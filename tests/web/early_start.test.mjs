// The program's start does not wait for the page's storage: its first screen is drawn while the
// storage is still opening, and the keys typed meanwhile wait until it is open, so that a
// command typed ahead reads the files the storage holds, never an empty directory.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  expectScreen, openBrowser, openPage, readScreen, sleep, type, waitForStatus,
} from './harness.mjs';
import { encryption, kBanner, kPrompt, keyCommand, screenOf } from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(async () => {
  await session.close();
});

// Installed before the page's scripts: the storage's open succeeds only once the test calls
// window.releaseStorage().
function holdStorageOpen() {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  window.releaseStorage = release;
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function (...args) {
    const request = open.apply(this, args);
    let handler = null;
    Object.defineProperty(request, 'onsuccess', {
      configurable: true,
      get: () => handler,
      set: (value) => {
        handler = value;
      },
    });
    request.addEventListener('success', (event) => {
      released.then(() => {
        if (handler) handler.call(request, event);
      });
    });
    return request;
  };
}

test('the first screen comes before the storage is open; a command typed meanwhile reads the ' +
     'stored key', async () => {
  const opened = await openPage(session);
  await type(opened.page, '1\rlemon\r');
  await expectScreen(opened.page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));

  const held = await opened.newPage();
  await held.evaluateOnNewDocument(holdStorageOpen);
  await held.goto(opened.url);
  await waitForStatus(held, 'Running');
  await expectScreen(held, screenOf([...kBanner, kPrompt]));
  await type(held, '2\rattack at dawn\r');
  // Nothing read yet: the keys wait for the storage.
  await sleep(200);
  assert.deepEqual(await readScreen(held),
                   screenOf([...kBanner, kPrompt]).map((row) => row.replace(/ +$/, '')));
  await held.evaluate(() => window.releaseStorage());
  await expectScreen(held, screenOf([...kBanner, ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
                                     kPrompt]));
  await opened.close();
});
