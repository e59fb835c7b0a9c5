// The files when the browser's storage fails: a write it refuses is the program's write error
// with the old file whole, and a browser that refuses storage altogether leaves the program
// running on memory alone, the page saying so.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  download, endedStatus, expectScreen, openBrowser, openPage, panelSize, readStatus, type,
  waitForPanelSize, waitForStatus,
} from './harness.mjs';
import { encryption, kBanner, kPrompt, keyCommand, screenOf } from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// Ways the storage refuses a write, made from inside the page: its quota used up (the put
// refused), and a write it gives up on for any other reason (the transaction aborted).
const kRefusals = [
  {
    name: 'quota',
    code: 101,
    refuse: () => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    },
  },
  {
    name: 'aborted',
    code: 160,
    refuse: () => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (...args) {
        const request = put.apply(this, args);
        this.transaction.abort();
        return request;
      };
    },
  },
];

test('a write the storage refuses stops the program with its code, the old file whole',
     async () => {
  for (const { name, code, refuse } of kRefusals) {
    const opened = await openPage(session);
    const { page } = opened;
    await type(page, '1\rlemon\r');
    await waitForPanelSize(page, 'v_key.txt', '5 bytes');
    await page.evaluate(refuse);
    await type(page, '1\rother\r');
    const report = `Runtime error ${code} at ${await reportSite(page)}.`;
    await waitForStatus(page, endedStatus(code, report));
    assert.equal(await panelSize(page, 'v_key.txt'), '5 bytes', name);
    assert.equal((await download(opened, 'v_key.txt')).toString('latin1'), 'LEMON', name);

    await page.reload();
    await waitForStatus(page, 'Running');
    await type(page, '2\rattack at dawn\r');
    await expectScreen(page, screenOf([...kBanner,
                                       ...encryption('attack at dawn', 'LXFOPVEFRNHR'), kPrompt]));
    await opened.close();
  }
});

// The place the report names, read off the status line once the report is there.
async function reportSite(page) {
  for (let tries = 0; tries < 500; ++tries) {
    const match = /Runtime error \d{3} at ([0-9A-F]{4}:[0-9A-F]{4})\./.exec(await readStatus(page));
    if (match) return match[1];
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return '(no report)';
}

test('storage refused: the program runs on memory alone and the page says so', async () => {
  const refuseStorage = (page) => page.evaluateOnNewDocument(() => {
    IDBFactory.prototype.open = () => {
      throw new DOMException('Storage is refused here.', 'SecurityError');
    };
  });
  const opened = await openPage(session, { beforeLoad: refuseStorage });
  const { page } = opened;
  const note = await page.$eval('#storage-note', (element) => element.hidden ? '' : element.textContent);
  assert.equal(note, 'This browser refuses storage to the page: the files will not be kept.');
  await type(page, '1\rlemon\r2\rattack at dawn\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'),
                                     ...encryption('attack at dawn', 'LXFOPVEFRNHR'), kPrompt]));
  await waitForPanelSize(page, 'v_cipher.txt', '12 bytes');
  assert.equal((await download(opened, 'v_cipher.txt')).toString('latin1'), 'LXFOPVEFRNHR');
  await page.reload();
  await waitForStatus(page, 'Running');
  assert.equal(await panelSize(page, 'v_key.txt'), 'none');
  await opened.close();
});
