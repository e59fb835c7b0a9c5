// The break key: Ctrl+Pause, as Ctrl-Break on the PC, and the page's Ctrl+Break button.

// Ctrl+Pause is the break; its key is "Cancel".
function isBreakKey(event) {
  return event.ctrlKey && (event.code === 'Pause' || event.key === 'Cancel');
}

// The break key and `button` raise the break in `keys`; the terminal never takes the key as
// typed text.
export function installBreakKey(term, keys, button) {
  term.attachCustomKeyEventHandler((event) => !isBreakKey(event));
  document.addEventListener('keydown', (event) => {
    if (!isBreakKey(event)) return;
    event.preventDefault();
    keys.raiseBreak();
  });
  button.addEventListener('click', () => {
    keys.raiseBreak();
    term.focus();
  });
}
