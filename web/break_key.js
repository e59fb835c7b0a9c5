// The break key: Ctrl+Pause, as Ctrl-Break on the PC, and the page's Ctrl+Break button.

import { onPress } from './buttons.js';

// Ctrl+Pause is the break; its key is "Cancel".
export function isBreakKey(event) {
  return event.ctrlKey && (event.code === 'Pause' || event.key === 'Cancel');
}

// The break key, wherever the focus is, and `button` raise the break in `keys`.
export function installBreakKey(keys, button) {
  document.addEventListener('keydown', (event) => {
    if (!isBreakKey(event)) return;
    event.preventDefault();
    keys.raiseBreak();
  });
  onPress(button, () => keys.raiseBreak());
}
