// The break key: Ctrl+Pause, as Ctrl-Break on the PC, and the page's Ctrl+Break buttons.

import { onPress } from './buttons.js';

// Ctrl+Pause is the break; its key is "Cancel".
export function isBreakKey(event) {
  return event.ctrlKey && (event.code === 'Pause' || event.key === 'Cancel');
}

// The break key, wherever the focus is, and `buttons` raise the break in `keys`.
export function installBreakKey(keys, buttons) {
  document.addEventListener('keydown', (event) => {
    if (!isBreakKey(event)) return;
    event.preventDefault();
    keys.raiseBreak();
  });
  buttons.forEach((button) => onPress(button, () => keys.raiseBreak()));
}
