// The page's storage under node, on an IndexedDB that does what Chromium does when the site's
// data is cleared under an open page: a store in flight or made during the clear is made on the
// reopened storage; a real refusal is final; a storage that cannot be opened again refuses the
// store after a few tries over about two seconds, and never leaves it waiting.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FileStorage, StorageRefusal } from '../../web/file_storage.js';
import { ChromiumIndexedDB, isSettled, kClosingMessage, settle } from './chromium_indexeddb.mjs';

const bytesOf = (text) => new TextEncoder().encode(text);

// A storage on `chromium` whose pauses before a reopen are recorded and end at once.
function storageOn(chromium) {
  const pauses = [];
  const storage = new FileStorage({
    indexedDB: chromium.indexedDB,
    pause: (milliseconds) => {
      pauses.push(milliseconds);
      return settle(1);
    },
  });
  return { storage, pauses };
}

// How a store ended: 'stored', or the kind of its refusal; 'waiting' if it never ends.
async function outcomeOf(promise) {
  let outcome = 'waiting';
  promise.then(() => { outcome = 'stored'; },
               (error) => { outcome = error instanceof StorageRefusal ? error.kind : String(error); });
  await isSettled(promise);
  return outcome;
}

// The ways a clear ends the transactions in flight, as Chromium was seen to end them, and the
// one it might: no answer but the close of the connection.
const kInFlight = ['hang', 'unknown', 'abort', 'silent'];

test('a store in flight when the storage is cleared is made again on the reopened storage',
     async () => {
  const kClears = [...kInFlight.map((inFlight) => ({ inFlight })),
                   { inFlight: 'hang', close: 'late' }, { inFlight: 'unknown', close: 'late' }];
  for (const how of kClears) {
    const what = JSON.stringify(how);
    const chromium = new ChromiumIndexedDB();
    const { storage } = storageOn(chromium);
    await storage.open();
    await storage.put('v_key.txt', bytesOf('LEMON'));
    await storage.put('v_cipher.txt', bytesOf('XYZ'));
    const cleared = chromium.clearAtNextWrite(how);
    const storing = storage.put('v_key.txt', bytesOf('APPLE'));
    // Before the connection's close, where that comes late.
    assert.equal(await outcomeOf(storing), 'stored', what);
    await cleared;
    chromium.deliverCloses();
    assert.equal(await chromium.read('v_key.txt'), 'APPLE', what);
    // The clear took the other file with it, and the storage is whole again.
    assert.equal(await chromium.read('v_cipher.txt'), undefined, what);
    await storage.put('v_cipher.txt', bytesOf('QRS'));
    assert.deepEqual([...(await storage.readAll()).files.keys()].sort(),
                     ['v_cipher.txt', 'v_key.txt'], what);
  }
});

test('a store made while the storage is being cleared is reopened and succeeds', async () => {
  // An open asked for during the clear waits for it, or is refused once as Chromium refuses it.
  const kOpens = [
    { what: 'waits' },
    { what: 'refused by a closing connection', refuse: ['UnknownError', kClosingMessage] },
    { what: 'aborted', refuse: ['AbortError', 'The connection was aborted.'] },
  ];
  for (const { what, refuse } of kOpens) {
    const chromium = new ChromiumIndexedDB();
    const { storage } = storageOn(chromium);
    await storage.open();
    await storage.put('v_key.txt', bytesOf('LEMON'));
    const cleared = chromium.clearOrigin();
    if (refuse) chromium.refuseOpens(1, ...refuse);
    const storing = storage.put('v_key.txt', bytesOf('ORANGE'));
    assert.equal(await outcomeOf(storing), 'stored', what);
    await cleared;
    assert.equal(await chromium.read('v_key.txt'), 'ORANGE', what);
  }
});

test('a removal in flight when the storage is cleared ends, and says whether the file was there',
     async () => {
  for (const inFlight of kInFlight) {
    const chromium = new ChromiumIndexedDB();
    const { storage } = storageOn(chromium);
    await storage.open();
    await storage.put('v_key.txt', bytesOf('LEMON'));
    chromium.clearAtNextWrite({ inFlight });
    const removing = storage.delete('v_key.txt');
    assert.equal(await outcomeOf(removing), 'stored', inFlight);
    // Made again on the cleared storage, which no longer held the file.
    assert.equal((await removing).held, false, inFlight);
  }
  const chromium = new ChromiumIndexedDB();
  const { storage } = storageOn(chromium);
  await storage.open();
  await storage.put('v_key.txt', bytesOf('LEMON'));
  const first = await storage.delete('v_key.txt');
  const second = await storage.delete('v_key.txt');
  assert.deepEqual([first.held, second.held], [true, false]);
  assert.ok(second.order > first.order, 'a later change has a later order');
  assert.equal((await storage.get('v_key.txt')).bytes, undefined);
});

test('a page opened as the storage is being cleared opens it once the clear allows', async () => {
  for (const refusal of ['UnknownError', 'AbortError']) {
    const chromium = new ChromiumIndexedDB();
    chromium.refuseOpens(2, refusal);
    const { storage, pauses } = storageOn(chromium);
    await storage.open();
    assert.equal(pauses.length, 2, refusal);
    await storage.put('v_key.txt', bytesOf('LEMON'));
    assert.equal(await chromium.read('v_key.txt'), 'LEMON');
  }
  // Storage refused altogether is refused at once.
  const chromium = new ChromiumIndexedDB();
  chromium.refuseOpens(1, 'SecurityError', 'Storage is refused here.');
  const { storage, pauses } = storageOn(chromium);
  await assert.rejects(storage.open(), { name: 'SecurityError' });
  assert.deepEqual(pauses, []);
});

test('a real refusal is final: tried once, the old file kept', async () => {
  const kRefusals = [
    { error: ['QuotaExceededError', 'The quota has been exceeded.'], kind: 'full' },
    { error: ['DataError', 'The data is not valid.'], kind: 'refused' },
  ];
  for (const { error, kind } of kRefusals) {
    const chromium = new ChromiumIndexedDB();
    const { storage, pauses } = storageOn(chromium);
    await storage.open();
    await storage.put('v_key.txt', bytesOf('LEMON'));
    chromium.refuseWrites(1, ...error);
    await assert.rejects(storage.put('v_key.txt', bytesOf('ORANGE')),
                         (refusal) => refusal.kind === kind && refusal.cause.name === error[0]);
    assert.deepEqual(pauses, [], error[0]);
    assert.equal(await chromium.read('v_key.txt'), 'LEMON');
  }
});

test('a storage that cannot be opened again refuses the store after tries over about two seconds',
     async () => {
  for (const inFlight of kInFlight) {
    const chromium = new ChromiumIndexedDB();
    const { storage, pauses } = storageOn(chromium);
    await storage.open();
    await storage.put('v_key.txt', bytesOf('LEMON'));
    chromium.refuseOpens(100);
    chromium.clearAtNextWrite({ inFlight });
    const storing = storage.put('v_key.txt', bytesOf('ORANGE'));
    assert.equal(await outcomeOf(storing), 'refused', inFlight);
    await assert.rejects(storing, (refusal) => refusal.cause.message === kClosingMessage);
    const waited = pauses.reduce((sum, milliseconds) => sum + milliseconds, 0);
    assert.ok(pauses.length >= 3 && waited >= 1500 && waited <= 2500,
              `${inFlight}: pauses ${pauses}`);
  }
});

// What the program's next open reads: a stored file's bytes, nothing for a name not stored, each
// answer in the order of the changes before it; and the page hears when the browser closes the
// storage under it.
test('a read gives the stored bytes or none, after the changes before it; a close is heard',
     async () => {
  const chromium = new ChromiumIndexedDB();
  const { storage } = storageOn(chromium);
  let closes = 0;
  storage.onclose = () => ++closes;
  await storage.open();
  const stored = await storage.put('v_key.txt', bytesOf('LEMON'));
  const read = await storage.get('v_key.txt');
  assert.equal(new TextDecoder().decode(read.bytes), 'LEMON');
  assert.ok(read.bytes instanceof Uint8Array);
  assert.ok(read.order > stored, `read ${read.order}, stored ${stored}`);
  assert.deepEqual(await storage.get('v_cipher.txt'), { bytes: undefined, order: read.order + 1 });
  const cleared = chromium.clearAtNextWrite({ inFlight: 'abort' });
  await storage.put('v_cipher.txt', bytesOf('XYZ'));
  await cleared;
  chromium.deliverCloses();
  await settle();
  assert.equal(closes, 1, 'the close of the connection is heard');
  assert.equal(new TextDecoder().decode((await storage.get('v_cipher.txt')).bytes), 'XYZ');
});
