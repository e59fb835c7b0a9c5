// The files panel's Delete under node, on the shared files of a storage that does what Chromium
// does: one message for each press, whatever the storage does meanwhile (deleted, already gone,
// refused with why), and the panel's row as the storage has it afterwards.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FileStorage } from '../../web/file_storage.js';
import { FilesPanel } from '../../web/files_panel.js';
import { SharedFiles } from '../../web/shared_files.js';
import { ChromiumIndexedDB, kClosingMessage, settle } from './chromium_indexeddb.mjs';

// Just enough of an element for the panel: attributes, click listeners and text.
class FakeElement {
  constructor() {
    this.attributes = new Map();
    this.listeners = [];
    this.textContent = '';
  }

  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
  addEventListener(type, listener) { if (type === 'click') this.listeners.push(listener); }
  click() { this.listeners.forEach((listener) => listener({ detail: 0 })); }
}

// The panel's message element, keeping every text it was given.
class FakeMessage {
  constructor() { this.texts = []; }
  set textContent(text) { this.texts.push(text); }
  get textContent() { return this.texts.at(-1) ?? ''; }
}

function fakeRow(name) {
  const parts = { '.download': new FakeElement(), '.replace': new FakeElement(),
                  '.delete': new FakeElement(), '.size': new FakeElement() };
  return { dataset: { name }, querySelector: (selector) => parts[selector], parts };
}

async function openPanel() {
  const chromium = new ChromiumIndexedDB();
  const files = new SharedFiles({
    storage: new FileStorage({ indexedDB: chromium.indexedDB, pause: () => settle(1) }),
  });
  await files.open();
  const row = fakeRow('v_key.txt');
  const message = new FakeMessage();
  const panel = new FilesPanel({
    table: { querySelectorAll: () => [row] },
    fileChoice: new FakeElement(),
    message,
    files,
  });
  files.listen(() => panel.show());
  await files.put('v_key.txt', new TextEncoder().encode('LEMON'), 'program');
  return { chromium, files, row, message };
}

const kDeleted = 'v_key.txt deleted.';
const kGone = 'v_key.txt was already gone.';

test('each Delete says one thing, and the row shows what the storage holds', async () => {
  const kCases = [
    { what: 'deleted', expect: [kDeleted], size: 'none' },
    {
      what: 'already deleted by another tab',
      before: ({ chromium }) => chromium.run('readwrite', (store) => store.delete('v_key.txt')),
      expect: [kGone],
      size: 'none',
    },
    ...['hang', 'unknown', 'abort'].map((inFlight) => ({
      what: `during a clear (${inFlight})`,
      before: ({ chromium }) => { chromium.clearAtNextWrite({ inFlight }); },
      expect: [kGone],
      size: 'none',
    })),
    {
      what: 'refused',
      before: ({ chromium }) => chromium.refuseWrites(1, 'DataError', 'The data is not valid.'),
      expect: ['v_key.txt not deleted: the storage refused the write ' +
               '(DataError: The data is not valid.).'],
      size: '5 bytes',
    },
    {
      what: 'the storage full',
      before: ({ chromium }) => chromium.refuseWrites(1),
      expect: ['v_key.txt not deleted: the storage is full.'],
      size: '5 bytes',
    },
    {
      what: 'the storage not to be opened again',
      before: ({ chromium }) => {
        chromium.refuseOpens(100);
        chromium.clearAtNextWrite({ inFlight: 'hang' });
      },
      expect: ['v_key.txt not deleted: the storage refused the write ' +
               `(UnknownError: ${kClosingMessage}).`],
      // Nor can it be read: the row keeps what the page last learned.
      size: '5 bytes',
    },
    {
      what: 'a failure of the shared files themselves',
      before: ({ files }) => { files.remove = async () => { throw new TypeError('broken'); }; },
      expect: ['v_key.txt not deleted: the storage refused the write (TypeError: broken).'],
      size: '5 bytes',
    },
  ];
  for (const { what, before, expect, size } of kCases) {
    const panel = await openPanel();
    assert.equal(panel.row.parts['.size'].textContent, '5 bytes', what);
    if (before) await before(panel);
    panel.row.parts['.delete'].click();
    await settle();
    assert.deepEqual(panel.message.texts, expect, what);
    assert.equal(panel.row.parts['.size'].textContent, size, what);
  }
});
