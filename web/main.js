// The page's entry: the program's console, the keys typed into it, the status line, the break
// and a new run, the files in the browser's storage and their panel, wired together. Each is a
// module of its own beside this one; xterm.js is the classic script before them, and the
// program (a glue script and its wasm, joined to this side by host/browser/page_glue.js) the pair
// program_pair.js chose in the page's head.
import { installBreakKey, isBreakKey } from './break_key.js';
import { focusTerminalAfterPointer, onPress } from './buttons.js';
import { FileStorage } from './file_storage.js';
import { FilesPanel } from './files_panel.js';
import { KeyQueue } from './key_queue.js';
import './offline.js';
import { ProgramRuns, StatusLine } from './program_run.js';
import { kChangesChannel, SharedFiles } from './shared_files.js';
import { openTerminal } from './terminal.js';
import { utf8Bytes } from './utf8.js';

const byId = (id) => document.getElementById(id);

function start() {
  const app = byId('app');
  const keys = new KeyQueue();
  const files = new SharedFiles({
    storage: new FileStorage(),
    channel: typeof BroadcastChannel === 'function' ? new BroadcastChannel(kChangesChannel) : null,
    visibility: document,
  });
  // The storage opens while the terminal is set up and the program starts.
  const filesOpened = files.open();
  const term = openTerminal(byId('terminal'), [isBreakKey]);
  term.onData((data) => keys.push(utf8Bytes(data)));
  term.onBinary((data) => keys.push(Array.from(data, (c) => c.charCodeAt(0) & 0xff)));
  // The keys a soft keyboard lacks, as the terminal sends them.
  onPress(byId('escape-key'), () => keys.push(utf8Bytes('\x1b')));
  onPress(byId('enter-key'), () => keys.push(utf8Bytes('\r')));

  const breakButton = byId('break-button');
  installBreakKey(keys, breakButton);
  const runs = new ProgramRuns({
    terminal: term,
    keys,
    files,
    status: new StatusLine({ text: byId('status-text'), report: byId('report'),
                             hint: byId('run-again-hint') }),
    runKeys: [byId('escape-key'), byId('enter-key'), breakButton],
    runAgainButton: byId('run-again'),
  });
  const panel = new FilesPanel({
    table: byId('files'), fileChoice: byId('file-choice'), message: byId('files-message'), files,
  });
  files.listen(() => panel.show());
  focusTerminalAfterPointer(app, term);
  // The console is set up, its font fitted: the page shows it, once, where it stays.
  app.classList.remove('starting');
  term.focus();

  // The page's handle for its tests and for a person at the browser's console.
  window.vigenerePage = { terminal: term, files, run: () => runs.module };

  // The program starts at once, without waiting for the storage: nothing it does before it takes
  // a key reads a file, so the keys typed until the storage is open wait in the queue.
  keys.hold();
  runs.start();
  filesOpened.then(() => {
    if (files.refused) {
      const note = byId('storage-note');
      note.textContent = 'This browser refuses storage to the page: the files will not be kept.';
      note.hidden = false;
    }
    panel.show();
    keys.release();
  });
}

if (typeof WebAssembly !== 'object' || typeof window.Terminal !== 'function' ||
    typeof window.vigenereProgram !== 'object') {
  byId('app').hidden = true;
  const line = byId('unsupported');
  line.textContent = 'This page needs WebAssembly, which this browser does not have.';
  line.hidden = false;
} else {
  start();
}
