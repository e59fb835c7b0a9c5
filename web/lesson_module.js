// The lesson module: lesson.wasm, the page's own small WebAssembly module built from the
// project's C++ (the cipher's letter codes and key stream, and the read of a file's text), apart
// from the program's, which is gone once a run ends. This side only carries the files' bytes in
// and the module's letters, codes and sums out; it computes none of them.

const kOutcomes = ['no-key-file', 'no-ciphertext', 'shown'];
const kStops = ['end-of-file', 'line-end', 'end-of-text', 'full'];
const kTextRow = 0;
const kKeyRow = 1;
const kCipherRow = 2;

// The module's letters (bytes of capitals) as a string.
const lettersOf = (bytes) => String.fromCharCode(...bytes);

// The lesson module made from its code (a WebAssembly.Module, or the bytes of lesson.wasm).
export async function instantiateLesson(code) {
  const module = code instanceof WebAssembly.Module ? code : await WebAssembly.compile(code);
  const instance = await WebAssembly.instantiate(module, {});
  const exports = instance.exports;
  exports._initialize();
  return new LessonModule(exports);
}

// The module fetched from the site and made ready, streamed where the server names its type.
export function loadLesson(url = 'lesson.wasm') {
  return WebAssembly.compileStreaming(fetch(url))
    .catch(() => fetch(url).then((response) => {
      if (!response.ok) throw new Error(`${url}: ${response.status}`);
      return response.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes)))
    .then((module) => instantiateLesson(module));
}

export class LessonModule {
  constructor(exports) {
    this.exports = exports;
    this.capacity = exports.lesson_file_capacity();
  }

  bytesAt(pointer, count) {
    return new Uint8Array(this.exports.memory.buffer, pointer, count);
  }

  // Puts a file's bytes (undefined for no file) in the module's place for file `index`, as much
  // of them as it takes; the size it gives the module, -1 for no file.
  put(index, bytes) {
    if (bytes === undefined) return -1;
    const place = this.bytesAt(this.exports.lesson_file_bytes(index), this.capacity);
    place.set(bytes.subarray(0, this.capacity));
    return bytes.length;
  }

  fileFacts(index) {
    const fact = (number) => this.exports.lesson_file_fact(index, number);
    return {
      stop: kStops[fact(2)],
      unread: fact(3),
      dropped: fact(4),
      smallLetters: fact(5),
    };
  }

  // The lesson of the key file's and the ciphertext file's bytes: the outcome ('no-key-file',
  // 'no-ciphertext' or 'shown'), the key's letters, what each file's read passed over, and for
  // each letter of the text its letter and code, the key's, the sum and the ciphertext's.
  explain(keyBytes, cipherBytes) {
    const e = this.exports;
    const outcome = kOutcomes[e.lesson_explain(this.put(0, keyBytes), this.put(1, cipherBytes))];
    const row = (number) => {
      const length = e.lesson_row_length(number);
      return {
        letters: lettersOf(this.bytesAt(e.lesson_row_letters(number), length)),
        codes: Array.from(this.bytesAt(e.lesson_row_codes(number), length)),
      };
    };
    const text = row(kTextRow);
    const cipher = row(kCipherRow);
    const key = row(kKeyRow);
    const count = text.letters.length;
    const keyed = key.letters.length > 0;
    const keyLength = e.lesson_key_letter_count();
    const sums = Array.from(new Uint16Array(e.memory.buffer, e.lesson_sums(), count));
    const letters = [];
    for (let i = 0; i < count; ++i) {
      letters.push({
        text: text.letters[i],
        textCode: text.codes[i],
        key: keyed ? key.letters[i] : null,
        keyCode: keyed ? key.codes[i] : null,
        sum: sums[i],
        cipher: cipher.letters[i],
        cipherCode: cipher.codes[i],
      });
    }
    return {
      outcome,
      key: lettersOf(this.bytesAt(e.lesson_key_letters(), keyLength)),
      keyFile: this.fileFacts(0),
      cipherFile: this.fileFacts(1),
      rows: { text: text.letters, key: key.letters, cipher: cipher.letters },
      letters,
    };
  }

  // The square: the 26 letters in the order of their codes, and `cells[key][text]`, the letter
  // the key letter of code `key` makes of the text letter of code `text`.
  square() {
    const e = this.exports;
    const alphabet = lettersOf(this.bytesAt(e.lesson_alphabet(), 26));
    const all = lettersOf(this.bytesAt(e.lesson_square(), 26 * 26));
    const cells = [];
    for (let row = 0; row < 26; ++row) cells.push(all.slice(row * 26, row * 26 + 26));
    return { alphabet, cells };
  }
}
