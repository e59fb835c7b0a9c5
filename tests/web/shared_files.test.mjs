// The files every tab shares, under node: two tabs on one storage (an IndexedDB that does what
// Chromium does), their messages on a channel that can lose them, each tab's visibility on cue.
// What a tab holds is what the program reads at its next open and what the panel shows, so each
// case checks that against the storage: a file replaced by one of the same size, a read that ends
// after a newer store, a tab that missed a change while hidden, a refused write, a store during a
// clear.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FileStorage } from '../../web/file_storage.js';
import { SharedFiles } from '../../web/shared_files.js';
import { answerOf, ChromiumIndexedDB, settle } from './chromium_indexeddb.mjs';

const bytesOf = (text) => new TextEncoder().encode(text);
const textOf = (bytes) => (bytes === undefined ? undefined : new TextDecoder().decode(bytes));

// The tabs' channel: a message reaches every other member in a later task, unless that member
// is deaf (its messages lost).
class Channels {
  constructor() {
    this.members = [];
  }

  join() {
    const member = {
      deaf: false,
      onmessage: null,
      postMessage: (data) => {
        for (const other of this.members) {
          if (other === member || other.deaf) continue;
          setImmediate(() => other.onmessage && other.onmessage({ data: structuredClone(data) }));
        }
      },
    };
    this.members.push(member);
    return member;
  }
}

class Visibility extends EventTarget {
  constructor() {
    super();
    this.visibilityState = 'visible';
  }

  set(state) {
    this.visibilityState = state;
    this.dispatchEvent(new Event('visibilitychange'));
  }
}

// One tab: its shared files, what its listeners heard, and its channel and visibility.
async function openTab(chromium, channels) {
  const channel = channels.join();
  const visibility = new Visibility();
  const files = new SharedFiles({
    storage: new FileStorage({ indexedDB: chromium.indexedDB, pause: () => settle(1) }),
    channel,
    visibility,
  });
  const heard = [];
  files.listen((name, bytes, origin) => heard.push([name, textOf(bytes ?? undefined), origin]));
  await files.open();
  return { files, heard, channel, visibility, key: () => textOf(files.file('v_key.txt')) };
}

async function twoTabs() {
  const chromium = new ChromiumIndexedDB();
  const channels = new Channels();
  const a = await openTab(chromium, channels);
  const b = await openTab(chromium, channels);
  return { chromium, a, b };
}

test('a file replaced by one of the same size is the new bytes in this tab and the other',
     async () => {
  const { chromium, a, b } = await twoTabs();
  assert.deepEqual(await a.files.put('v_key.txt', bytesOf('LEMON'), 'program'),
                   { outcome: 'stored', why: '' });
  await settle();
  assert.equal(b.key(), 'LEMON');
  await a.files.put('v_key.txt', bytesOf('APPLE'), 'panel');
  await settle();
  assert.equal(a.key(), 'APPLE');
  assert.equal(b.key(), 'APPLE');
  assert.equal(await chromium.read('v_key.txt'), 'APPLE');
  assert.deepEqual(a.heard, [['v_key.txt', 'LEMON', 'program'], ['v_key.txt', 'APPLE', 'panel']]);
  assert.deepEqual(b.heard, [['v_key.txt', 'LEMON', 'storage'], ['v_key.txt', 'APPLE', 'storage']]);
  // The same bytes again change nothing, and nobody is told.
  await a.files.put('v_key.txt', bytesOf('APPLE'), 'panel');
  await settle();
  assert.equal(a.heard.length, 2);
  assert.equal(b.heard.length, 2);
});

// A tab reads the storage again for another's change; that read is held back until this tab, or
// the other, has stored a newer version: the newer one stays.
test('a read that ends after a newer store does not bring the older version back', async () => {
  const kNewer = [
    {
      what: 'stored by this tab',
      store: ({ b }) => b.files.put('v_key.txt', bytesOf('ORANGE'), 'program'),
      after: 'ORANGE',
    },
    { what: 'removed by this tab', store: ({ b }) => b.files.remove('v_key.txt', 'panel') },
    {
      what: 'stored by the other tab',
      store: ({ a }) => a.files.put('v_key.txt', bytesOf('ORANGE'), 'program'),
      after: 'ORANGE',
    },
  ];
  for (const { what, store, after } of kNewer) {
    const tabs = await twoTabs();
    const { chromium, a, b } = tabs;
    await a.files.put('v_key.txt', bytesOf('LEMON'), 'program');
    // B's read for A's message is the next transaction: it finishes only when released.
    const release = chromium.holdNextTransaction();
    await settle();
    assert.equal(b.key(), undefined, what);
    await store(tabs);
    release();
    await settle();
    assert.equal(b.key(), after, what);
    assert.equal(await chromium.read('v_key.txt'), after, what);
    await settle();
    assert.equal(a.key(), after, what);
  }

  // The same when the late read is the whole storage's, as a tab shown again reads it.
  const { chromium, a, b } = await twoTabs();
  await a.files.put('v_key.txt', bytesOf('LEMON'), 'program');
  await settle();
  const release = chromium.holdNextTransaction();
  b.visibility.set('visible');
  await settle(5);
  await b.files.put('v_key.txt', bytesOf('PEAR'), 'program');
  release();
  await settle();
  assert.equal(b.key(), 'PEAR');
});

test('a tab that missed a change while it was hidden reads the storage again when shown',
     async () => {
  const { chromium, a, b } = await twoTabs();
  await a.files.put('v_key.txt', bytesOf('LEMON'), 'program');
  await a.files.put('v_cipher.txt', bytesOf('XYZ'), 'program');
  await settle();
  b.visibility.set('hidden');
  b.channel.deaf = true;
  await a.files.put('v_key.txt', bytesOf('APPLE'), 'panel');
  await a.files.remove('v_cipher.txt', 'panel');
  await a.files.put('v_new.txt', bytesOf('N'), 'panel');
  await settle();
  assert.equal(b.key(), 'LEMON', 'the change is missed while hidden');
  b.visibility.set('visible');
  await settle();
  assert.deepEqual([...b.files.files()].map(([name, bytes]) => [name, textOf(bytes)]).sort(),
                   [['v_key.txt', 'APPLE'], ['v_new.txt', 'N']]);
  assert.equal(await chromium.read('v_cipher.txt'), undefined);
});

test('after a refused write the tab holds what the storage holds', async () => {
  for (const refusal of ['QuotaExceededError', 'DataError']) {
    const { chromium, a, b } = await twoTabs();
    await a.files.put('v_key.txt', bytesOf('LEMON'), 'program');
    await settle();
    // Another tab's change whose message was lost: B does not know of it.
    b.channel.deaf = true;
    await chromium.write('v_key.txt', bytesOf('PEACH'));
    chromium.refuseWrites(1, refusal);
    const answer = await b.files.put('v_key.txt', bytesOf('ORANGE'), 'program');
    assert.equal(answer.outcome, refusal === 'QuotaExceededError' ? 'full' : 'refused');
    assert.match(answer.why, new RegExp(refusal));
    await settle();
    assert.equal(b.key(), 'PEACH', refusal);
    assert.deepEqual(b.heard.at(-1), ['v_key.txt', 'PEACH', 'storage']);
    assert.equal(await chromium.read('v_key.txt'), 'PEACH');
  }
});

test('a store during a clear is made, and the other tab hears of it', async () => {
  for (const inFlight of ['hang', 'unknown', 'abort']) {
    const { chromium, a, b } = await twoTabs();
    await a.files.put('v_key.txt', bytesOf('LEMON'), 'program');
    await a.files.put('v_cipher.txt', bytesOf('XYZ'), 'program');
    await settle();
    const cleared = chromium.clearAtNextWrite({ inFlight });
    const answer = await answerOf(a.files.put('v_key.txt', bytesOf('APPLE'), 'program'),
                                  `the store (${inFlight})`);
    await cleared;
    await settle();
    assert.equal(answer.outcome, 'stored', inFlight);
    for (const tab of [a, b]) {
      assert.equal(tab.key(), 'APPLE', inFlight);
      assert.equal(tab.files.file('v_cipher.txt'), undefined, inFlight);
    }
    // And the tabs go on hearing each other.
    await b.files.put('v_cipher.txt', bytesOf('QRS'), 'program');
    await settle();
    assert.equal(textOf(a.files.file('v_cipher.txt')), 'QRS', inFlight);
  }
});

test('storage refused altogether: the files live in the tab alone', async () => {
  const chromium = new ChromiumIndexedDB();
  chromium.refuseOpens(1, 'SecurityError', 'Storage is refused here.');
  const tab = await openTab(chromium, new Channels());
  assert.equal(tab.files.refused, true);
  assert.equal((await tab.files.put('v_key.txt', bytesOf('LEMON'), 'program')).outcome, 'stored');
  assert.equal(tab.key(), 'LEMON');
  assert.equal((await tab.files.remove('v_key.txt', 'panel')).outcome, 'removed');
  assert.equal((await tab.files.remove('v_key.txt', 'panel')).outcome, 'absent');
  assert.equal(await chromium.read('v_key.txt'), undefined);
});

// A change that only lengthens or shortens the file, its first bytes the same: still a change,
// in this tab and the other.
test('a file that grows or shrinks behind the same first bytes is the new bytes in both tabs',
     async () => {
  const { chromium, a, b } = await twoTabs();
  for (const text of ['LEMON', 'LEMONADE', 'LEM', '', 'LEMON']) {
    await b.files.put('v_key.txt', bytesOf(text), 'panel');
    await settle();
    assert.equal(a.key(), text, `the other tab, after "${text}"`);
    assert.equal(b.key(), text, `this tab, after "${text}"`);
    assert.equal(await chromium.read('v_key.txt'), text);
  }
  assert.deepEqual(a.heard.map(([, bytes]) => bytes), ['LEMON', 'LEMONADE', 'LEM', '', 'LEMON']);
  // A removal of a file that is not there tells nobody of a change.
  await b.files.remove('v_cipher.txt', 'panel');
  await settle();
  assert.equal(a.heard.length, 5);
  assert.equal(b.heard.length, 5);
});
