// The page's entry: the program's console, the keys typed into it, the status line, the break
// and a new run, the files in the browser's storage and their panel, wired together. Each is a
// module of its own beside this one; xterm.js and the program (vigenere.js, joined to this side
// by host/browser/page_glue.js) are the classic scripts before them.
import { installBreakKey } from './break_key.js';
import { FileStore } from './file_store.js';
import { FilesPanel } from './files_panel.js';
import { KeyQueue } from './key_queue.js';
import './offline.js';
import { ProgramRuns, StatusLine } from './program_run.js';
import { openTerminal } from './terminal.js';
import { utf8Bytes } from './utf8.js';

const status = new StatusLine(document.getElementById('status-text'),
                              document.getElementById('report'));

function start() {
  const keys = new KeyQueue();
  const store = new FileStore();
  const term = openTerminal(document.getElementById('terminal'));
  term.onData((data) => keys.push(utf8Bytes(data)));
  term.onBinary((data) => keys.push(Array.from(data, (c) => c.charCodeAt(0) & 0xff)));

  const breakButton = document.getElementById('break-button');
  installBreakKey(term, keys, breakButton);
  const runs = new ProgramRuns({
    terminal: term, keys, store, status, breakButton,
    runAgainButton: document.getElementById('run-again'),
  });
  const panel = new FilesPanel({
    table: document.getElementById('files'),
    fileChoice: document.getElementById('file-choice'),
    message: document.getElementById('files-message'),
    store,
    runs,
  });
  store.onChange = () => panel.show();

  // The page's handle for its tests and for a person at the browser's console.
  window.vigenerePage = { terminal: term, store, run: () => runs.module };

  store.open().then(() => {
    if (store.refused) {
      const note = document.getElementById('storage-note');
      note.textContent = 'This browser refuses storage to the page: the files will not be kept.';
      note.hidden = false;
    }
    panel.show();
    runs.start();
  });
}

if (typeof WebAssembly !== 'object' || typeof window.Terminal !== 'function' ||
    typeof window.createVigenere !== 'function') {
  status.show('This page needs WebAssembly, which this browser does not have.');
} else {
  start();
}
