// The terminal: the program's console, an xterm.js terminal of 80 x 25, its font fitted to the
// window.

const kFontFamily =
  '"DejaVu Sans Mono", "Liberation Mono", "Cascadia Mono", Consolas, Menlo, "Courier New", monospace';
const kLargestFontSize = 16;
const kSmallestFontSize = 5;

// The terminal, opened in `element` and focused; xterm.js is the page's classic script before
// the modules, so its Terminal is the window's.
export function openTerminal(element) {
  const term = new window.Terminal({
    cols: 80,
    rows: 25,
    fontFamily: kFontFamily,
    fontSize: kLargestFontSize,
    cursorStyle: 'underline',
    // Rows a little taller than the font: at the small sizes of a narrow window, a row exactly
    // as tall as the font clips the underscore (the one in "v_key.txt", say) off the row.
    lineHeight: 1.15,
    cursorBlink: false,
    scrollback: 0,
    theme: { foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa' },
  });
  term.open(element);
  term.focus();
  fitFontToWindow(term, element);
  return term;
}

// Keeps the font at the size at which the 80 columns fit the window, found from the width at
// the largest; the columns and rows never change.
function fitFontToWindow(term, element) {
  const screenElement = element.querySelector('.xterm-screen');
  const widthPerFontSize = screenElement.getBoundingClientRect().width / kLargestFontSize;
  if (!(widthPerFontSize > 0)) return;
  const fit = () => {
    const style = getComputedStyle(element);
    const room = element.parentElement.clientWidth - parseFloat(style.paddingLeft) -
                 parseFloat(style.paddingRight);
    const size = Math.max(kSmallestFontSize,
                          Math.min(kLargestFontSize, Math.floor(room / widthPerFontSize)));
    if (term.options.fontSize !== size) term.options.fontSize = size;
  };
  fit();
  window.addEventListener('resize', fit);
}
