// The page's controls under node, against small fakes of the browser: which key events are the
// break, the break key and button, a button with nothing to do that keeps its place, the focus
// after a click, and the one line a browser without script modules shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { installBreakKey, isBreakKey } from '../../web/break_key.js';
import { focusTerminalAfterPointer, onPress, setAvailable } from '../../web/buttons.js';
import {
  FakeButton, FakeDocument, FakeElement, FakeScript, FakeWindow, clickEvent, keyEvent,
} from './fakes.mjs';

// What a keyboard gives for the keys a person may press: a PC's Ctrl+Pause is key "Cancel" with
// code "Pause"; a laptop without Pause gives "Cancel" under another code (Ctrl+Fn+B, say).
const kKeys = [
  { name: 'Ctrl+Pause', event: { key: 'Cancel', code: 'Pause', ctrlKey: true }, breaks: true },
  { name: 'Ctrl+Pause read as Pause', event: { key: 'Pause', code: 'Pause', ctrlKey: true },
    breaks: true },
  { name: 'Ctrl with Cancel elsewhere', event: { key: 'Cancel', code: 'KeyB', ctrlKey: true },
    breaks: true },
  { name: 'Ctrl+Shift+Pause', event: { key: 'Cancel', code: 'Pause', ctrlKey: true,
                                       shiftKey: true }, breaks: true },
  { name: 'Pause alone', event: { key: 'Pause', code: 'Pause' }, breaks: false },
  { name: 'Cancel without Ctrl', event: { key: 'Cancel', code: 'KeyB' }, breaks: false },
  { name: 'Ctrl+C', event: { key: 'c', code: 'KeyC', ctrlKey: true }, breaks: false },
  { name: 'Alt+Pause', event: { key: 'Pause', code: 'Pause', altKey: true }, breaks: false },
];

// The break key installed on a document of its own, with a key queue that counts its breaks.
function breakKeyOnPage() {
  const document = new FakeDocument([]);
  globalThis.document = document;
  const keys = { breaks: 0, raiseBreak() { ++this.breaks; } };
  const button = new FakeButton('break-button');
  installBreakKey(keys, button);
  return { document, keys, button };
}

test('the break is Ctrl with Pause or Cancel, wherever the focus is; other keys pass', () => {
  const { document, keys } = breakKeyOnPage();
  for (const { name, event, breaks } of kKeys) {
    const pressed = keyEvent('keydown', event);
    assert.equal(isBreakKey(pressed), breaks, name);
    const before = keys.breaks;
    document.dispatchEvent(pressed);
    assert.equal(keys.breaks - before, breaks ? 1 : 0, name);
    // The break is the page's, so the browser does nothing else with it; other keys are left
    // to the terminal and the browser.
    assert.equal(pressed.defaultPrevented, breaks, name);
  }
  // Only the key going down is the break, not its release.
  const before = keys.breaks;
  document.dispatchEvent(keyEvent('keyup', kKeys[0].event));
  assert.equal(keys.breaks, before);
});

test('the break button breaks while it is available, from the mouse or the keyboard', () => {
  const { keys, button } = breakKeyOnPage();
  button.press();
  button.press({ detail: 0 });
  assert.equal(keys.breaks, 2);
  setAvailable(button, false);
  button.press();
  assert.equal(keys.breaks, 2, 'an ended run has nothing to break');
  setAvailable(button, true);
  button.press();
  assert.equal(keys.breaks, 3);
});

test('a button with nothing to do says so and keeps its place; a press of it does nothing',
     () => {
  const button = new FakeButton('delete');
  let presses = 0;
  onPress(button, () => ++presses);
  setAvailable(button, false);
  assert.equal(button.getAttribute('aria-disabled'), 'true');
  button.press();
  assert.equal(presses, 0);
  setAvailable(button, true);
  assert.equal(button.getAttribute('aria-disabled'), 'false');
  button.press();
  assert.equal(presses, 1);
});

test('a click of a button gives the terminal the focus; a key press on one keeps it', () => {
  const root = new FakeElement('app');
  const term = new FakeElement('terminal');
  focusTerminalAfterPointer(root, term);
  const button = new FakeButton('download');
  button.press({ detail: 1, parent: root });
  assert.equal(term.focused, 1, 'a click with the mouse');
  button.press({ detail: 0, parent: root });
  assert.equal(term.focused, 1, 'Enter or Space on the button');
  // A click on the page that is no button's leaves the focus alone.
  root.dispatchEvent(clickEvent(1, new FakeElement('status')));
  assert.equal(term.focused, 1);
});

test('a browser without script modules shows its one line and hides the page', async () => {
  const line = new FakeElement('unsupported');
  line.hidden = true;
  const app = new FakeElement('app');
  globalThis.document = new FakeDocument([line, app]);
  await import('../../web/no_modules.js');
  assert.equal(line.textContent,
               'This page needs a newer browser, with script modules and WebAssembly.');
  assert.equal(line.hidden, false);
  assert.equal(app.hidden, true);
});

// The page's modules refused: the browser reports each refused script as an error event on the
// window; the page then shows why in its one line, once, and hides itself.
test('modules the browser refuses: the one line says why, for a frame with no origin or another',
     async () => {
  const kCases = [
    { origin: 'null', line: 'This page cannot start here: it is in a sandboxed frame with no ' +
      'origin of its own, where the browser refuses its script modules. Open it in a tab of its ' +
      'own.' },
    { origin: 'http://127.0.0.1:8080', line: 'This page cannot start: the browser could not ' +
      'load its script modules. Reload it to try again.' },
  ];
  globalThis.HTMLScriptElement = FakeScript;
  for (const [index, { origin, line: expected }] of kCases.entries()) {
    const line = new FakeElement('unsupported');
    line.hidden = true;
    const app = new FakeElement('app');
    globalThis.document = new FakeDocument([line, app]);
    globalThis.window = new FakeWindow({ origin });
    await import(`../../web/modules_refused.js?case=${index}`);
    const error = (target) => window.dispatchFromElement(new Event('error'), target);
    // Errors of other kinds, a classic script's or an image's, are not the modules'.
    error(new FakeScript(''));
    error(new FakeElement('icon'));
    assert.deepEqual([line.hidden, app.hidden], [true, false], origin);
    error(new FakeScript('module'));
    assert.equal(line.textContent, expected, origin);
    assert.deepEqual([line.hidden, app.hidden], [false, true], origin);
    // A second module refused leaves the line as it is.
    line.textContent = 'first';
    error(new FakeScript('module'));
    assert.equal(line.textContent, 'first', origin);
  }
});
