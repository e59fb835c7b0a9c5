// The lesson module under node, as the page loads it (lesson.wasm from the built site): what it
// answers for files of every kind, and the teaching view's sentences of what it answers.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, test } from 'node:test';

import { instantiateLesson, loadLesson } from '../../web/lesson_module.js';
import { letterSentence, notesOf, sumSentence } from '../../web/teaching_view.js';

const root = fileURLToPath(new URL('../..', import.meta.url));
const site = process.env.VIGENERE_SITE || join(root, 'build/site');
const wasm = readFileSync(join(site, 'lesson.wasm'));

const bytes = (text) => Uint8Array.from(text, (character) => character.charCodeAt(0));

let lesson;
before(async () => {
  lesson = await instantiateLesson(wasm);
});

test('the lesson module imports nothing: it is no part of the program and needs no glue', () => {
  assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(wasm)), []);
});

test('the lesson of the files: rows, outcome and what the view says, for files of every kind',
     () => {
  const kCases = [
    { key: 'LEMON', cipher: 'LXFOPVEFRNHR', outcome: 'shown',
      rows: { text: 'ATTACKATDAWN', key: 'LEMONLEMONLE', cipher: 'LXFOPVEFRNHR' }, notes: [] },
    { key: undefined, cipher: 'LXF', outcome: 'no-key-file',
      rows: { text: '', key: '', cipher: '' },
      notes: ['No v_key.txt: command 3 would say the key file is missing. Store a key with 1.'] },
    { key: 'b', cipher: undefined, outcome: 'no-ciphertext',
      rows: { text: '', key: '', cipher: '' },
      notes: ['v_key.txt: small letters count as capitals.',
              'No v_cipher.txt: command 3 would say the ciphertext file is missing. ' +
              'Encrypt a text with 2.'] },
    { key: '', cipher: 'HELLO', outcome: 'shown',
      rows: { text: 'HELLO', key: '', cipher: 'HELLO' },
      notes: ['The key is empty: an empty key leaves the text as it is.'] },
    { key: '42 !', cipher: 'HI', outcome: 'shown', rows: { text: 'HI', key: '', cipher: 'HI' },
      notes: ['v_key.txt: 4 bytes that are not Latin letters are skipped.',
              'The key is empty: an empty key leaves the text as it is.'] },
    { key: 'LONGERKEYTHANTEXT', cipher: 'SW', outcome: 'shown',
      rows: { text: 'HI', key: 'LO', cipher: 'SW' },
      notes: ['The key (17 letters) is longer than the text (2): only its first 2 are used.'] },
    { key: 'AB', cipher: 'Q', outcome: 'shown', rows: { text: 'Q', key: 'A', cipher: 'Q' },
      notes: ['The key (2 letters) is longer than the text (1): only its first 1 is used.'] },
    { key: 'AB', cipher: 'QR', outcome: 'shown', rows: { text: 'QQ', key: 'AB', cipher: 'QR' },
      notes: [] },
    { key: 'LEMON', cipher: undefined, outcome: 'no-ciphertext',
      rows: { text: '', key: '', cipher: '' },
      notes: ['No v_cipher.txt: command 3 would say the ciphertext file is missing. ' +
              'Encrypt a text with 2.'] },
    { key: 'A\x1a\r', cipher: 'B', outcome: 'shown', rows: { text: 'B', key: 'A', cipher: 'B' },
      notes: ['v_key.txt: read up to byte 26; from there on 2 bytes are not read.'] },
    { key: 'A\x1a', cipher: 'B', outcome: 'shown', rows: { text: 'B', key: 'A', cipher: 'B' },
      notes: ['v_key.txt: read up to byte 26; from there on 1 byte is not read.'] },
    { key: 'LEMON', cipher: '', outcome: 'shown', rows: { text: '', key: '', cipher: '' },
      notes: ['v_cipher.txt holds no letters: command 3 would print an empty line.'] },
    { key: 'le\r\nmon', cipher: 'LXFOPVEFRNHR', outcome: 'shown',
      rows: { text: 'ATUKERTBGJWN', key: 'LELELELELELE', cipher: 'LXFOPVEFRNHR' },
      notes: ['v_key.txt: read up to its line end (byte 13); from there on 5 bytes are ' +
              'not read; small letters count as capitals.'] },
    { key: 'LE\x1aMON', cipher: 'lx-f', outcome: 'shown',
      rows: { text: 'ATU', key: 'LEL', cipher: 'LXF' },
      notes: ['v_key.txt: read up to byte 26; from there on 4 bytes are not read.',
              'v_cipher.txt: 1 byte that is not a Latin letter is skipped; small letters ' +
              'count as capitals.'] },
    // Larger than the module is given: the bytes past it are counted as unread too.
    { key: 'A', cipher: 'B'.repeat(70 * 1024), outcome: 'shown',
      rows: { text: 'B'.repeat(255), key: 'A'.repeat(255), cipher: 'B'.repeat(255) },
      notes: [`v_cipher.txt: only its first 255 bytes are read; ${70 * 1024 - 255} bytes ` +
              'are not.'] },
  ];
  for (const c of kCases) {
    const what = JSON.stringify([c.key, c.cipher && c.cipher.slice(0, 20)]);
    const explained = lesson.explain(c.key === undefined ? undefined : bytes(c.key),
                                     c.cipher === undefined ? undefined : bytes(c.cipher));
    assert.equal(explained.outcome, c.outcome, what);
    assert.deepEqual(explained.rows, c.rows, what);
    assert.deepEqual(notesOf(explained), c.notes, what);
    assert.equal(explained.letters.length, c.rows.text.length, what);
  }
});

test('what each file\'s read passed over, as the module counts it', () => {
  const kCases = [
    ['LEMON', { stop: 'end-of-file', unread: 0, dropped: 0, smallLetters: 0 }],
    ['', { stop: 'end-of-file', unread: 0, dropped: 0, smallLetters: 0 }],
    ['ab\r\ncd', { stop: 'line-end', unread: 4, dropped: 0, smallLetters: 2 }],
    ['A\x1a', { stop: 'end-of-text', unread: 1, dropped: 0, smallLetters: 0 }],
    ['A-\nb\x80 ', { stop: 'end-of-file', unread: 0, dropped: 4, smallLetters: 1 }],
    ['Z'.repeat(256), { stop: 'full', unread: 1, dropped: 0, smallLetters: 0 }],
  ];
  for (const [file, facts] of kCases) {
    const explained = lesson.explain(bytes(file), bytes(file));
    assert.deepEqual(explained.keyFile, facts, JSON.stringify(file));
    assert.deepEqual(explained.cipherFile, facts, JSON.stringify(file));
  }
});

test('the module is fetched as the page fetches it: streamed where the server names its type, ' +
     'else compiled once in, and a refusal said', async () => {
  const fetched = globalThis.fetch;
  try {
    for (const headers of [{ 'Content-Type': 'application/wasm' }, {}]) {
      globalThis.fetch = async () => new Response(wasm, { headers });
      const loaded = await loadLesson();
      assert.equal(loaded.explain(bytes('B'), bytes('IF')).rows.text, 'HE',
                   JSON.stringify(headers));
    }
    const asked = [];
    globalThis.fetch = async (url) => {
      asked.push(url);
      return new Response('gone', { status: 404 });
    };
    await assert.rejects(loadLesson(), /lesson\.wasm: 404/);
    assert.deepEqual(asked, ['lesson.wasm', 'lesson.wasm']);
  } finally {
    globalThis.fetch = fetched;
  }
});

test('each letter\'s codes and sum as the module gives them, in the view\'s sentences', () => {
  const explained = lesson.explain(bytes('LEMON'), bytes('LXFOPVEFRNHR'));
  const kCases = [
    [0, 'Letter 1 of 12: A with key L gives L', 'A (0) + L (11) = 11: L'],
    [1, 'Letter 2 of 12: T with key E gives X', 'T (19) + E (4) = 23: X'],
    [2, 'Letter 3 of 12: T with key M gives F', 'T (19) + M (12) = 31 \u2212 26 = 5: F'],
    [11, 'Letter 12 of 12: N with key E gives R', 'N (13) + E (4) = 17: R'],
  ];
  for (const [index, sentence, sum] of kCases) {
    assert.equal(letterSentence(explained.letters[index], index, 12), sentence);
    assert.equal(sumSentence(explained.letters[index]), sum);
  }
  const unkeyed = lesson.explain(bytes(''), bytes('Z'));
  assert.equal(letterSentence(unkeyed.letters[0], 0, 1), 'Letter 1 of 1: Z with no key stays Z');
  assert.equal(sumSentence(unkeyed.letters[0]), 'Z (25), no key: Z');
  // A lesson asked for after a longer one keeps nothing of it.
  assert.equal(lesson.explain(bytes('B'), bytes('IF')).rows.text, 'HE');
});

test('the square: 26 letters in code order, and each row the alphabet shifted by its key', () => {
  const { alphabet, cells } = lesson.square();
  assert.equal(alphabet, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ');
  assert.equal(cells.length, 26);
  assert.equal(cells[0], alphabet);
  assert.equal(cells[11], 'LMNOPQRSTUVWXYZABCDEFGHIJK');
  assert.equal(cells[25], 'ZABCDEFGHIJKLMNOPQRSTUVWXY');
  assert.equal(cells[12][19], 'F');
});
