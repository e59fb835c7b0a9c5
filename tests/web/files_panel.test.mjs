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

// The page's file input: Replace opens it (click), the person's choice arrives as its change.
class FakeFileChoice {
  constructor() {
    this.files = [];
    this.value = 'an earlier choice';
    this.opened = 0;
    this.listeners = [];
  }

  addEventListener(type, listener) { if (type === 'change') this.listeners.push(listener); }
  click() { ++this.opened; }
  choose(files) {
    this.files = files;
    this.listeners.forEach((listener) => listener());
  }
}

// A panel of both files, the key stored, with its file input.
async function openPanelWithChoice() {
  const chromium = new ChromiumIndexedDB();
  const files = new SharedFiles({
    storage: new FileStorage({ indexedDB: chromium.indexedDB, pause: () => settle(1) }),
  });
  await files.open();
  const rows = [fakeRow('v_key.txt'), fakeRow('v_cipher.txt')];
  const message = new FakeMessage();
  const fileChoice = new FakeFileChoice();
  const panel = new FilesPanel({
    table: { querySelectorAll: (selector) => (selector === 'tr[data-name]' ? rows : []) },
    fileChoice, message, files,
  });
  files.listen(() => panel.show());
  await files.put('v_key.txt', new TextEncoder().encode('LEMON'), 'program');
  return { chromium, files, panel, rows, message, fileChoice };
}

const available = (row, part) => row.parts[part].getAttribute('aria-disabled') !== 'true';

test('Replace puts the chosen file in place, at most 64 KiB, an empty one too, and says so',
     async () => {
  const kChoices = [
    { file: new File(['APPLE'], 'apple.txt'), stored: 'APPLE',
      message: 'v_key.txt replaced by apple.txt (5 bytes).', size: '5 bytes' },
    // One byte in the singular, in the message as in the row.
    { file: new File(['A'], 'a.txt'), stored: 'A', message: 'v_key.txt replaced by a.txt ' +
      '(1 byte).', size: '1 byte' },
    { file: new File([], 'empty.txt'), stored: '', message: 'v_key.txt replaced by empty.txt ' +
      '(0 bytes).', size: '0 bytes' },
    { file: new File(['B'.repeat(64 * 1024)], 'largest.txt'), stored: 'B'.repeat(64 * 1024),
      message: 'v_key.txt replaced by largest.txt (65536 bytes).', size: '65536 bytes' },
    { file: new File(['C'.repeat(64 * 1024 + 1)], 'large.txt'), stored: 'LEMON',
      message: 'v_key.txt not replaced: large.txt is larger than 64 KiB.', size: '5 bytes' },
    { file: { name: 'no file', size: 1 }, stored: 'LEMON',
      message: 'v_key.txt not replaced: that is not a file.', size: '5 bytes' },
    { file: Object.assign(new File(['X'], 'gone.txt'), {
      arrayBuffer: () => Promise.reject(new DOMException('It was moved.', 'NotReadableError')),
    }), stored: 'LEMON', message: 'v_key.txt not replaced: gone.txt cannot be read.',
      size: '5 bytes' },
  ];
  for (const { file, stored, message, size } of kChoices) {
    const { chromium, rows, message: said, fileChoice } = await openPanelWithChoice();
    rows[0].parts['.replace'].click();
    assert.equal(fileChoice.opened, 1, file.name);
    assert.equal(fileChoice.value, '', 'the same file may be chosen again');
    fileChoice.value = file.name;
    fileChoice.choose([file]);
    await settle();
    if (message !== null) assert.deepEqual(said.texts, [message], file.name);
    assert.equal(said.texts.length, 1, file.name);
    assert.equal(await chromium.read('v_key.txt'), stored, file.name);
    assert.equal(rows[0].parts['.size'].textContent, size, file.name);
    assert.equal(fileChoice.value, '', file.name);
  }
  // A choice given up (nothing chosen) says nothing and changes nothing.
  const { chromium, rows, message: said, fileChoice } = await openPanelWithChoice();
  rows[1].parts['.replace'].click();
  fileChoice.choose([]);
  await settle();
  assert.deepEqual(said.texts, []);
  assert.equal(await chromium.read('v_cipher.txt'), undefined);
});

test('Replace refused by the storage keeps the file and says why', async () => {
  const { chromium, rows, message, fileChoice } = await openPanelWithChoice();
  chromium.refuseWrites(1);
  rows[0].parts['.replace'].click();
  fileChoice.choose([new File(['APPLE'], 'apple.txt')]);
  await settle();
  assert.deepEqual(message.texts, ['v_key.txt not replaced: the storage is full.']);
  assert.equal(await chromium.read('v_key.txt'), 'LEMON');
});

test('a file that is there can be downloaded and deleted; one that is not, neither', async () => {
  const { rows, files } = await openPanelWithChoice();
  const [key, cipher] = rows;
  assert.deepEqual([available(key, '.download'), available(key, '.delete')], [true, true]);
  assert.deepEqual([available(cipher, '.download'), available(cipher, '.delete')], [false, false]);
  assert.equal(cipher.parts['.size'].textContent, 'none');

  // Download: the file's exact bytes, under its name, the link let go once it was followed.
  const links = [];
  const revoked = [];
  globalThis.document = {
    createElement: (tag) => {
      const link = { tag, clicked: 0, removed: 0, click() { ++this.clicked; },
                     remove() { ++this.removed; } };
      links.push(link);
      return link;
    },
    body: { appendChild: () => {} },
  };
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  const revokeObjectURL = URL.revokeObjectURL;
  URL.createObjectURL = (blob) => {
    const address = `blob:file-${blobs.size}`;
    blobs.set(address, blob);
    return address;
  };
  URL.revokeObjectURL = (address) => revoked.push(address);
  try {
    key.parts['.download'].click();
    cipher.parts['.download'].click();
    assert.equal(links.length, 1, 'nothing to download for a file that is not there');
    const [link] = links;
    assert.deepEqual([link.tag, link.download, link.clicked, link.removed],
                     ['a', 'v_key.txt', 1, 1]);
    assert.equal(await blobs.get(link.href).text(), 'LEMON');
    assert.equal(blobs.get(link.href).type, 'application/octet-stream');
    await new Promise((resolve) => setTimeout(resolve, 5));
    assert.deepEqual(revoked, [link.href]);
  } finally {
    URL.createObjectURL = createObjectURL;
    URL.revokeObjectURL = revokeObjectURL;
  }
  await files.remove('v_key.txt', 'program');
  await settle();
  assert.deepEqual([available(key, '.download'), available(key, '.delete')], [false, false]);
});
