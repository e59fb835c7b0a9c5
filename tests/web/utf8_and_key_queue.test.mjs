// The page's modules that need no browser, under node: the UTF-8 encoder beside node's own
// TextEncoder, and the key queue's order, parts, wait and end.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KeyQueue } from '../../web/key_queue.js';
import { utf8Bytes } from '../../web/utf8.js';

test('the UTF-8 encoder gives TextEncoder\'s bytes, a lone surrogate as U+FFFD', () => {
  // The edges of each length and of the surrogates: the first and last of each half, a pair
  // whose halves are the wrong way round or one short, the first character beyond 16 bits.
  const kTexts = ['', 'a', '\x1b[A', 'жёлтый', 'é€日', '😀', 'a😀b', '\ud83d', 'x\ude00y',
                  '\ude00\ud83d', '\ud83d\ud83d\ude00', '\u007f\u0080\u07ff\u0800\uffff',
                  '\ud7ff\ue000', '\ud800', '\udfff', '\ud800\udc00', '\udbff\udfff',
                  '\udc00\udc00', '\udbff\ue000', '\ud800\udbff\udc00', 'a\udbff', '\u{10000}'];
  const encoder = new TextEncoder();
  for (const text of kTexts) {
    assert.deepEqual(utf8Bytes(text), Array.from(encoder.encode(text)), JSON.stringify(text));
  }
});

test('the key queue keeps events in order, gives a long one in parts, and ends', () => {
  const keys = new KeyQueue();
  assert.equal(keys.takeBreak(), false, 'a new queue has no break');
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
  // An event exactly as long as the room is given whole, and leaves nothing behind.
  keys.push([0x66, 0x67]);
  assert.deepEqual(keys.take(2).bytes, [0x66, 0x67]);
  assert.equal(keys.take(2), null);
  keys.raiseBreak();
  assert.equal(keys.takeBreak(), true);
  assert.equal(keys.takeBreak(), false, 'a break is taken once');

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
  let early = 0;
  keys.wait(-1, () => ++early);
  assert.equal(early, 0, 'an empty queue keeps the program waiting');
  keys.push([0x7a]);
  assert.equal(early, 1);
  keys.take(8);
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

// A timed wait (the key decoder's deadline after an Esc) that a key ends: the program is resumed
// once, by the key, and the deadline's timer must not fire into the wait after it, which would
// take that wait's hook away and leave the program waiting for ever.
test('a timed wait that a key ends resumes once; the next wait keeps its hook', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const keys = new KeyQueue();
  const resumed = { first: 0, second: 0, third: 0 };
  keys.wait(50, () => ++resumed.first);
  t.mock.timers.tick(10);
  keys.push([0x1b]);
  assert.equal(resumed.first, 1, 'the key resumes the program');
  assert.deepEqual(keys.take(8).bytes, [0x1b]);
  keys.wait(-1, () => ++resumed.second);
  t.mock.timers.tick(100);
  assert.deepEqual(resumed, { first: 1, second: 0, third: 0 }, 'the deadline is over');
  keys.push([0x61]);
  assert.deepEqual(resumed, { first: 1, second: 1, third: 0 }, 'the next wait heard its key');
  keys.take(8);

  // A deadline that passes resumes once; a key after it belongs to the next wait.
  keys.wait(50, () => ++resumed.third);
  t.mock.timers.tick(49);
  assert.equal(resumed.third, 0);
  t.mock.timers.tick(1);
  assert.equal(resumed.third, 1);
  keys.push([0x62]);
  keys.raiseBreak();
  assert.equal(resumed.third, 1);
  // A deadline already due resumes at the next turn of the page, never at once.
  let due = 0;
  keys.take(8);
  keys.takeBreak();
  keys.wait(0, () => ++due);
  assert.equal(due, 0);
  t.mock.timers.tick(0);
  assert.equal(due, 1);
  // A wait with no deadline waits however long it takes.
  keys.take(8);
  keys.takeBreak();
  let fourth = 0;
  keys.wait(-1, () => ++fourth);
  t.mock.timers.tick(1e9);
  assert.equal(fourth, 0);
  keys.raiseBreak();
  assert.equal(fourth, 1);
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
