// The page's buttons: one with nothing to act on stays in the tab order, and a click with the
// mouse gives the focus back to the terminal.

// A button that can do nothing now says so (aria-disabled) but keeps its place in the tab
// order, so that a person who pressed it from the keyboard keeps the focus there; a disabled
// button would drop the focus to the page's body.
export function setAvailable(button, available) {
  button.setAttribute('aria-disabled', available ? 'false' : 'true');
}

export function isAvailable(button) {
  return button.getAttribute('aria-disabled') !== 'true';
}

// `action` for each press of `button` while it is available.
export function onPress(button, action) {
  button.addEventListener('click', (event) => {
    if (isAvailable(button)) action(event);
  });
}

// After a click with the mouse (or a touch) on any button under `root`, the terminal has the
// focus again, so that the next key reaches the program; a button pressed from the keyboard
// (a click of no pointer, its detail 0) keeps the focus where it is.
export function focusTerminalAfterPointer(root, term) {
  root.addEventListener('click', (event) => {
    if (event.detail > 0 && event.target.closest('button') !== null) term.focus();
  });
}
