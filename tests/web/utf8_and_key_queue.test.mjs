// The page's modules that need no browser, under node: the UTF-8 encoder beside node's own
// TextEncoder, and the key queue's order, parts, wait and end.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KeyQueue } from '../../web/key_queue.js';
import { utf8Bytes } from '../../web/utf8.js';

test('the UTF-8 encoder gives TextEncoder\'s bytes, a lone surrogate as U+FFFD', () => {
  const kTexts = ['', 'a', '\x1b[A', 'жёлтый', 'é€日', '😀', 'a😀b', '\ud83d', 'x\ude00y',
                  '\ude00\ud83d', '\ud83d\ud83d\ude00', '\u007f\u0080\u07ff\u0800\uffff'];
  const encoder = new TextEncoder();
  for (const text of kTexts) {
    assert.deepEqual(utf8Bytes(text), Array.from(encoder.encode(text)), JSON.stringify(text));
  }
});

test('the key queue keeps events in order, gives a long one in parts, and ends', () => {
  const keys = new KeyQueue();
  keys.push([0x31]);
  keys.push([0x61, 0x62, 0x63, 0x64, 0x65]);
  keys.push([]);
  assert.deepEqual(keys.take(8).bytes, [0x31]);
  const first = keys.take(2);
  assert.deepEqual(first.bytes, [0x61, 0x62]);
  const rest = keys.take(8);
  assert.deepEqual(rest.bytes, [0x63, 0x64, 0x65]);
  assert.equal(rest.time, first.time, 'the parts of one event keep its time');
  assert.equal(keys.take(8), null);

  keys.close();
  keys.push([0x32]);
  keys.raiseBreak();
  assert.equal(keys.take(8), null, 'an ended run takes no keys');
  assert.equal(keys.takeBreak(), false);
  keys.open();
  keys.push([0x33]);
  assert.deepEqual(keys.take(8).bytes, [0x33]);
});

test('the key queue\'s wait ends at a key, at the break or at its timeout, once', async () => {
  const keys = new KeyQueue();
  const waited = (timeout) => new Promise((resolve) => {
    let calls = 0;
    keys.wait(timeout, () => {
      ++calls;
      setTimeout(() => resolve(calls), 30);
    });
  });
  const byKey = waited(-1);
  keys.push([0x61]);
  keys.push([0x62]);
  assert.equal(await byKey, 1);
  assert.equal(await waited(-1), 1, 'keys already there end the wait at once');
  keys.discard();
  const byBreak = waited(-1);
  keys.raiseBreak();
  assert.equal(await byBreak, 1);
  assert.equal(keys.takeBreak(), true);
  const started = Date.now();
  assert.equal(await waited(20), 1);
  assert.ok(Date.now() - started >= 20);
});

test('a held key queue gives the program no key until released; the break and timeouts pass',
     async () => {
  const keys = new KeyQueue();
  keys.hold();
  let resumed = 0;
  keys.wait(-1, () => ++resumed);
  keys.push([0x32]);
  keys.push([0x0d]);
  assert.equal(resumed, 0, 'a key typed while held does not end the wait');
  assert.equal(keys.take(8), null);
  const typedAt = keys.events[0].time;
  keys.release();
  assert.equal(resumed, 1, 'the release ends the wait');
  const first = keys.take(8);
  assert.deepEqual(first.bytes, [0x32]);
  assert.equal(first.time, typedAt, 'a held key keeps the moment it was typed');
  assert.deepEqual(keys.take(8).bytes, [0x0d]);

  keys.hold();
  keys.push([0x61]);
  const byBreak = new Promise((resolve) => keys.wait(-1, resolve));
  keys.raiseBreak();
  await byBreak;
  assert.equal(keys.takeBreak(), true, 'the break reaches a held program');
  const started = Date.now();
  await new Promise((resolve) => keys.wait(20, resolve));
  assert.ok(Date.now() - started >= 20, 'a held wait ends at its timeout');
  keys.release();
  assert.deepEqual(keys.take(8).bytes, [0x61]);
});
