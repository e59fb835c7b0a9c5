// The teaching view beside the console: for the two files in the page's storage, the text that
// decryption prints for them, the key under it and the ciphertext as rows of letters, and the
// Vigenere square with the current letter's key row, text column and their cell traced, stepped
// letter by letter. Every letter, code and sum is the lesson module's (lesson_module.js); this
// side draws them and says in short English what the files hold. It redraws only once the page
// is idle after a file changed, so that it never stands in the way of the program's writes.
import { onPress, setAvailable } from './buttons.js';
import { loadLesson } from './lesson_module.js';
import { LetterSteps } from './letter_steps.js';

export const kKeyFile = 'v_key.txt';
export const kCipherFile = 'v_cipher.txt';
// Letters are laid out in groups of this many, which wrap as the box allows.
const kGroup = 5;

const plural = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;
// "1 byte is", "2 bytes are".
const pluralIs = (count, word) => `${plural(count, word)} ${count === 1 ? 'is' : 'are'}`;

// What the read of one file passed over, as a sentence; '' when it passed over nothing.
function fileNote(name, facts) {
  const parts = [];
  const unread = pluralIs(facts.unread, 'byte');
  if (facts.stop === 'line-end') {
    parts.push(`read up to its line end (byte 13); from there on ${unread} not read`);
  } else if (facts.stop === 'end-of-text') {
    parts.push(`read up to byte 26; from there on ${unread} not read`);
  } else if (facts.stop === 'full') {
    parts.push(`only its first 255 bytes are read; ${unread} not`);
  }
  if (facts.dropped > 0) {
    parts.push(facts.dropped === 1
      ? '1 byte that is not a Latin letter is skipped'
      : `${facts.dropped} bytes that are not Latin letters are skipped`);
  }
  if (facts.smallLetters > 0) parts.push('small letters count as capitals');
  return parts.length === 0 ? '' : `${name}: ${parts.join('; ')}.`;
}

// What the view says of the files, in the order command 3 meets them.
export function notesOf(lesson) {
  if (lesson.outcome === 'no-key-file') {
    return [`No ${kKeyFile}: command 3 would say the key file is missing. Store a key with 1.`];
  }
  const notes = [fileNote(kKeyFile, lesson.keyFile)];
  if (lesson.outcome === 'no-ciphertext') {
    notes.push(`No ${kCipherFile}: command 3 would say the ciphertext file is missing. ` +
               'Encrypt a text with 2.');
    return notes.filter(Boolean);
  }
  notes.push(fileNote(kCipherFile, lesson.cipherFile));
  const count = lesson.letters.length;
  if (lesson.key === '') {
    notes.push('The key is empty: an empty key leaves the text as it is.');
  } else if (count > 0 && lesson.key.length > count) {
    notes.push(`The key (${plural(lesson.key.length, 'letter')}) is longer than the text ` +
               `(${count}): only its first ${count} ${count === 1 ? 'is' : 'are'} used.`);
  }
  if (count === 0) {
    notes.push(`${kCipherFile} holds no letters: command 3 would print an empty line.`);
  }
  return notes.filter(Boolean);
}

// The sentence a step announces: "Letter 3 of 12: T with key M gives F".
export function letterSentence(letter, index, count) {
  const place = `Letter ${index + 1} of ${count}: `;
  if (letter.key === null) return `${place}${letter.text} with no key stays ${letter.cipher}`;
  return `${place}${letter.text} with key ${letter.key} gives ${letter.cipher}`;
}

// The letter's sum in the letters' codes, as the program counts them: "T (19) + M (12) = 31 -
// 26 = 5: F".
export function sumSentence(letter) {
  if (letter.key === null) return `${letter.text} (${letter.textCode}), no key: ${letter.cipher}`;
  const wrapped = letter.sum !== letter.cipherCode ? ` \u2212 26 = ${letter.cipherCode}` : '';
  return `${letter.text} (${letter.textCode}) + ${letter.key} (${letter.keyCode}) = ` +
         `${letter.sum}${wrapped}: ${letter.cipher}`;
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

export class TeachingView {
  // `root` is the view's section (index.html holds its frame), `files` the files every tab
  // shares (shared_files.js), `lesson` the lesson module.
  constructor({ root, files, lesson }) {
    this.root = root;
    this.files = files;
    this.lesson = lesson;
    this.part = (name) => root.querySelector(`[data-part="${name}"]`);
    this.current = null;
    this.traced = [];
    this.redrawAsked = false;
    this.buildSquare();
    const play = this.part('play');
    this.steps = new LetterSteps({
      show: (index, how) => this.showLetter(index, how),
      onPlaying: (playing) => {
        play.textContent = playing ? 'Pause' : 'Play';
      },
    });
    onPress(this.part('previous'), () => this.steps.previous());
    onPress(this.part('next'), () => this.steps.next());
    onPress(play, () => this.steps.toggle());
    // The view's keys, while it has the focus; the console's keys never come here.
    root.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      const move = { ArrowLeft: () => this.steps.previous(), ArrowRight: () => this.steps.next(),
                     Home: () => this.steps.first(), End: () => this.steps.last() }[event.key];
      if (move === undefined) return;
      event.preventDefault();
      move();
    });
    files.listen((name) => {
      if (name === kKeyFile || name === kCipherFile) this.askRedraw();
    });
    this.redraw();
    root.classList.remove('loading');
  }

  // A redraw once the page is idle (the program's write it follows is done, its echo drawn).
  askRedraw() {
    if (this.redrawAsked) return;
    this.redrawAsked = true;
    const redraw = () => {
      this.redrawAsked = false;
      this.redraw();
    };
    if (typeof requestIdleCallback === 'function') {
      requestIdleCallback(redraw, { timeout: 500 });
    } else {
      setTimeout(redraw, 50);
    }
  }

  buildSquare() {
    const { alphabet, cells } = this.lesson.square();
    const table = this.part('square');
    const head = table.tHead.rows[0];
    for (const letter of alphabet) {
      const header = element('th', '', letter);
      header.scope = 'col';
      head.appendChild(header);
    }
    const body = table.tBodies[0];
    cells.forEach((row, key) => {
      const line = body.insertRow();
      const header = element('th', '', alphabet[key]);
      header.scope = 'row';
      line.appendChild(header);
      for (const letter of row) line.appendChild(element('td', '', letter));
    });
  }

  redraw() {
    const lesson = this.lesson.explain(this.files.file(kKeyFile), this.files.file(kCipherFile));
    this.current = lesson;
    const notes = this.part('notes');
    notes.replaceChildren(...notesOf(lesson).map((note) => element('li', '', note)));
    this.drawRows(lesson);
    const count = lesson.letters.length;
    for (const name of ['previous', 'next', 'play']) setAvailable(this.part(name), count > 0);
    this.steps.reset(count);
  }

  drawRows(lesson) {
    const rows = this.part('rows');
    const groups = [];
    for (let start = 0; start < lesson.letters.length; start += kGroup) {
      const group = element('span', 'lesson-group');
      lesson.letters.slice(start, start + kGroup).forEach((letter, offset) => {
        const column = element('span', 'lesson-column');
        column.dataset.index = String(start + offset);
        column.append(element('span', 'lesson-text', letter.text),
                      element('span', 'lesson-key', letter.key === null ? '' : letter.key),
                      element('span', 'lesson-cipher', letter.cipher));
        group.appendChild(column);
      });
      groups.push(group);
    }
    rows.replaceChildren(...groups);
    rows.hidden = groups.length === 0;
    this.part('labels').hidden = groups.length === 0;
    // The rows for a screen reader, each as one line.
    this.part('spoken-rows').textContent = lesson.outcome === 'shown'
      ? `Text: ${lesson.rows.text || 'none'}. Key: ${lesson.rows.key || 'none'}. ` +
        `Ciphertext: ${lesson.rows.cipher || 'none'}.`
      : '';
  }

  showLetter(index, { announce }) {
    const lesson = this.current;
    const letter = index >= 0 ? lesson.letters[index] : null;
    const count = lesson.letters.length;
    this.part('position').textContent = letter === null ? '' : letterSentence(letter, index, count);
    this.part('sum').textContent = letter === null ? '' : sumSentence(letter);
    // Only the person's steps are announced, and they always land on a letter.
    if (announce) this.part('announce').textContent = letterSentence(letter, index, count);
    const rows = this.part('rows');
    rows.querySelectorAll('.lesson-column.current').forEach((column) => {
      column.classList.remove('current');
    });
    if (letter !== null) {
      const column = rows.querySelector(`.lesson-column[data-index="${index}"]`);
      column.classList.add('current');
    }
    this.trace(letter);
  }

  // Marks the key letter's row, the text letter's column and the cell where they meet; with no
  // key, the column alone.
  trace(letter) {
    for (const [cell, mark] of this.traced) {
      cell.classList.remove(mark);
      cell.removeAttribute('aria-current');
    }
    this.traced = [];
    if (letter === null) return;
    const table = this.part('square');
    const mark = (cell, name) => {
      cell.classList.add(name);
      this.traced.push([cell, name]);
    };
    const column = letter.textCode + 1;
    mark(table.tHead.rows[0].cells[column], 'traced');
    for (const line of table.tBodies[0].rows) mark(line.cells[column], 'traced');
    if (letter.keyCode === null) return;
    const line = table.tBodies[0].rows[letter.keyCode];
    for (const cell of line.cells) mark(cell, 'traced');
    const meeting = line.cells[column];
    mark(meeting, 'meeting');
    meeting.setAttribute('aria-current', 'true');
    this.showInBox(meeting);
  }

  // Where the square scrolls in its own box (a phone's width), the cell is brought into it.
  showInBox(cell) {
    const box = this.part('square-box');
    if (box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight) return;
    const shown = box.getBoundingClientRect();
    const place = cell.getBoundingClientRect();
    box.scrollTo({
      left: box.scrollLeft + place.left - shown.left - (box.clientWidth - place.width) / 2,
      top: box.scrollTop + place.top - shown.top - (box.clientHeight - place.height) / 2,
    });
  }
}

// Opens the view in `root` once its module has loaded; the frame stays hidden if it cannot.
export async function openTeachingView({ root, files }) {
  try {
    const lesson = await loadLesson();
    return new TeachingView({ root, files, lesson });
  } catch (error) {
    console.warn('vigenere: the teaching view could not start:', error);
    root.hidden = true;
    return null;
  }
}
