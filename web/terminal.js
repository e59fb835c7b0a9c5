// The terminal: the program's console, an xterm.js terminal of 80 x 25, its font fitted to the
// window (its columns panned to the cursor where they cannot fit), the keys it leaves to the
// page, and its rows for a screen reader.

const kFontFamily =
  '"DejaVu Sans Mono", "Liberation Mono", "Cascadia Mono", Consolas, Menlo, "Courier New", monospace';
// The PC's own colours for its text screen: light grey on black. The page's palette (page.css)
// names the same two for the frame around the console and for the icon.
export const kPcLightGrey = '#aaaaaa';
export const kPcBlack = '#000000';
const kLargestFontSize = 16;
// The smallest size a person reads without strain: where the 80 columns would need a smaller
// one (a phone held upright), they pan sideways instead.
const kSmallestFontSize = 12;

// The terminal, opened in `element` (inside the box that pans it), made at the font size that
// fits the window, so that its first drawing is its last and nothing moves once the page shows
// it; xterm.js is the page's classic script before the modules, so its Terminal is the window's.
// `keyHandlers` see each key event before the terminal does: one that answers true keeps the
// event from the terminal.
export function openTerminal(element, keyHandlers) {
  const Terminal = window.Terminal;
  // The text box a screen reader announces as the place to type.
  Terminal.strings.promptLabel = "vigenere's console: type here";
  const term = new Terminal({
    cols: 80,
    rows: 25,
    fontFamily: kFontFamily,
    fontSize: fittingFontSize(roomFor(element), measureCellWidth() / kLargestFontSize),
    cursorStyle: 'underline',
    // Rows a little taller than the font: at the small sizes of a narrow window, a row exactly
    // as tall as the font clips the underscore (the one in "v_key.txt", say) off the row.
    lineHeight: 1.15,
    cursorBlink: false,
    scrollback: 0,
    // The rows in the accessibility tree and new output announced. It costs a key's echo 1 to
    // 6 % (bench/run-web: 1.01 to 1.06 of the page without it), so it is always on, with no
    // switch; drawing the rows adds 1 to 2 ms to the frame that shows the echo.
    screenReaderMode: true,
    theme: { foreground: kPcLightGrey, background: kPcBlack, cursor: kPcLightGrey },
  });
  term.attachCustomKeyEventHandler((event) => {
    if (keyHandlers.some((handler) => handler(event))) return false;
    return !isLeftToPage(event, term);
  });
  term.open(element);
  markLanguages(term);
  takeTextOfNoKey(term);
  fitFontToWindow(term, element);
  keepCursorInView(term, element);
  return term;
}

// The dialogue is Russian, so the console xterm.js has made (its rows, and the rows and live
// region a screen reader reads) is marked so, for the reader's voice and the browser's tools; its
// text box keeps the page's English, as its name is the page's words.
function markLanguages(term) {
  term.element.lang = 'ru';
  term.textarea.lang = 'en';
}

// In screen-reader mode xterm.js reads what is typed off its text box after each key event, so
// text put there by no key at all (an input method's or an on-screen keyboard's text, dictation,
// characters no key of the layout has) would never reach the program: that text is taken here,
// as the terminal takes it outside the mode.
function takeTextOfNoKey(term) {
  const textBox = term.textarea;
  let keySeen = false;
  textBox.addEventListener('keydown', () => { keySeen = true; }, true);
  textBox.addEventListener('keyup', () => { keySeen = false; }, true);
  textBox.addEventListener('input', (event) => {
    const ofNoKey = !keySeen;
    keySeen = false;
    if (!term.options.screenReaderMode || !ofNoKey || event.inputType !== 'insertText' ||
        !event.data) {
      return;
    }
    term.input(event.data);
    textBox.value = '';
  });
}

// Tab and Shift+Tab move the focus, as the program ignores Tab; with text selected,
// Ctrl+Shift+C copies it, as the browser's own Copy does (Ctrl+C stays the program's key).
function isLeftToPage(event, term) {
  if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return true;
  if (event.ctrlKey && event.shiftKey && event.code === 'KeyC' && term.hasSelection()) {
    if (event.type === 'keydown') {
      event.preventDefault();
      copyText(term.getSelection());
    }
    return true;
  }
  return false;
}

function copyText(text) {
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(text).catch((error) => {
      console.warn('vigenere: the selection was not copied:', error);
    });
  }
}

// The width one cell of the terminal takes at the largest font size, measured as xterm.js
// measures it: a run of W in the font.
function measureCellWidth() {
  const probe = document.createElement('span');
  probe.style.position = 'absolute';
  probe.style.visibility = 'hidden';
  probe.style.whiteSpace = 'pre';
  probe.style.fontFamily = kFontFamily;
  probe.style.fontSize = kLargestFontSize + 'px';
  probe.textContent = 'W'.repeat(32);
  document.body.appendChild(probe);
  const width = probe.getBoundingClientRect().width / 32;
  probe.remove();
  return width;
}

// The width the terminal's 80 columns may take: the column's, less the boxes' paddings.
function roomFor(element) {
  const pan = element.parentElement;
  const panStyle = getComputedStyle(pan);
  const style = getComputedStyle(element);
  return pan.parentElement.clientWidth - parseFloat(panStyle.paddingLeft) -
         parseFloat(panStyle.paddingRight) - parseFloat(style.paddingLeft) -
         parseFloat(style.paddingRight);
}

// The largest size, at most the largest and at least the smallest, at which a terminal whose 80
// columns take `widthPerFontSize` for each pixel of font size fits `room`.
function fittingFontSize(room, widthPerFontSize) {
  if (!(widthPerFontSize > 0)) return kLargestFontSize;
  const size = Math.floor(room / (80 * widthPerFontSize));
  return Math.max(kSmallestFontSize, Math.min(kLargestFontSize, size));
}

// Where the columns pan, the box follows the cursor: it pans as little as shows the cursor's cell
// whole, and back to the first column whenever the cursor is in view there, so that a new line
// (the menu's prompt after a long key, say) is read from its start. A person's own panning stays
// until the cursor next moves. The box is measured once a frame, as it is drawn, and only at the
// smallest font size, under which the columns pan: measured at each move, it would cost each
// key's echo a layout of the page.
function keepCursorInView(term, element) {
  const pan = element.parentElement;
  const screenElement = element.querySelector('.xterm-screen');
  let frameAsked = false;
  const follow = () => {
    frameAsked = false;
    if (pan.scrollWidth <= pan.clientWidth) return;
    const screen = screenElement.getBoundingClientRect();
    const cellWidth = screen.width / term.cols;
    const column = Math.min(term.buffer.active.cursorX, term.cols - 1);
    // The cell's right edge from the start of what pans, the box's padding beyond it.
    const right = screen.left - pan.getBoundingClientRect().left + pan.scrollLeft +
                  (column + 1) * cellWidth + parseFloat(getComputedStyle(pan).paddingRight);
    if (right <= pan.clientWidth) {
      pan.scrollLeft = 0;
    } else if (right > pan.scrollLeft + pan.clientWidth ||
               right - cellWidth < pan.scrollLeft) {
      pan.scrollLeft = right - pan.clientWidth;
    }
  };
  term.onCursorMove(() => {
    if (frameAsked || term.options.fontSize > kSmallestFontSize) return;
    frameAsked = true;
    requestAnimationFrame(follow);
  });
}

// Keeps the font at the size at which the 80 columns fit the window, from the width the terminal
// takes at its size now; the columns and rows never change.
function fitFontToWindow(term, element) {
  const screenElement = element.querySelector('.xterm-screen');
  const widthPerFontSize =
    screenElement.getBoundingClientRect().width / 80 / term.options.fontSize;
  if (!(widthPerFontSize > 0)) return;
  const fit = () => {
    const size = fittingFontSize(roomFor(element), widthPerFontSize);
    if (term.options.fontSize !== size) term.options.fontSize = size;
  };
  fit();
  window.addEventListener('resize', fit);
}
