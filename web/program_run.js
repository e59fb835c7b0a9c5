// The run's life: a run of the program from its start to its end, shown on the status line, and
// Run again.

import { onPress, setAvailable } from './buttons.js';

// The program's pair of glue and code, chosen by program_pair.js in the page's head, which has
// asked for the glue and is compiling the code already, once for every run. The glue is a
// classic script, run once.
const pair = window.vigenereProgram;
let programGlue = null;
function loadGlue() {
  if (programGlue === null) {
    programGlue = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = pair.glue;
      script.onload = () => resolve(window.createVigenere);
      script.onerror = () => reject(new Error(`${pair.glue} did not load`));
      document.body.appendChild(script);
    });
  }
  return programGlue;
}

// `text` as a sentence: with its full stop, unless it has one.
function sentence(text) {
  return /[.!?]$/.test(text) ? text : text + '.';
}

function isExitStatus(error) {
  return error !== null && typeof error === 'object' && error.name === 'ExitStatus';
}

// The status line (a live region): what the run is doing; once it has ended, how it ended as a
// sentence, the run-time report set apart, and what Run again does.
export class StatusLine {
  constructor({ text, report, hint }) {
    this.text = text;
    this.report = report;
    this.hint = hint;
  }

  show(text, report = '', hint = '') {
    this.text.textContent = text;
    this.report.textContent = report;
    this.hint.textContent = hint;
  }
}

// The runs of the program on the page, one after another: each a new instance of the glue's
// module, given what host/browser/page_glue.js names (the terminal's side, the storage, the
// report). `terminal` is the xterm.js terminal, `keys` the KeyQueue, `files` the SharedFiles,
// which the program reads its files from and stores them in, `runKeys` the buttons that type
// into the run (Esc, Enter, Ctrl+Break): available from the page's load (keys typed ahead are
// kept) to the run's end, and again at Run again.
export class ProgramRuns {
  constructor({ terminal, keys, files, status, runKeys, runAgainButton }) {
    this.terminal = terminal;
    this.keys = keys;
    this.files = files;
    this.status = status;
    this.runKeys = runKeys;
    this.runAgainButton = runAgainButton;
    this.module = null;
    loadGlue().catch(() => {});
    // An exit from inside a resumed key wait also rejects the wait's promise: that is the end
    // the page already shows, not a failure.
    window.addEventListener('unhandledrejection', (event) => {
      if (isExitStatus(event.reason)) event.preventDefault();
    });
    // Run again leaves the tab order as the new run starts; the focus goes to the terminal,
    // where the new run's keys are typed, however it was pressed.
    onPress(runAgainButton, () => {
      terminal.reset();
      this.start();
      terminal.focus();
    });
  }

  start() {
    const keys = this.keys;
    const module = {
      ended: false,
      stoppedByBreak: false,
      report: '',
      vigenereConsole: {
        write: (bytes) => this.terminal.write(bytes),
        take: (capacity) => keys.take(capacity),
        wait: (timeout, resume) => keys.wait(timeout, resume),
        breakRaised: () => keys.breakRaised,
        takeBreak: () => {
          const taken = keys.takeBreak();
          if (taken) module.stoppedByBreak = true;
          return taken;
        },
        discard: () => keys.discard(),
      },
      vigenereFiles: this.files,
      vigenereReport: (text) => {
        module.report = text.replace(/[\r\n]+$/, '');
        console.log(module.report);
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      instantiateWasm: (imports, instantiated) => {
        pair.compiled.then((code) => WebAssembly.instantiate(code, imports).then((instance) => {
          instantiated(instance, code);
        })).catch((error) => this.end(module, sentence('Stopped: ' + error)));
        return {};
      },
      onRuntimeInitialized: () => this.status.show('Running'),
      // The break ends the program with 255: the status names it first, as it names a
      // run-time error's report.
      onExit: (code) => this.end(module, (module.stoppedByBreak && code === 255
                                            ? 'Stopped by Ctrl+Break. ' : '') +
                                           'Ended with exit code ' + code + '.'),
      onAbort: (what) => this.end(module, sentence('Stopped: ' + what)),
    };
    this.module = module;
    keys.open();
    this.runAgainButton.hidden = true;
    for (const button of this.runKeys) setAvailable(button, true);
    this.status.show('Starting');
    loadGlue().then((createVigenere) => createVigenere(module)).catch((error) => {
      if (!isExitStatus(error)) this.end(module, sentence('Stopped: ' + error));
    });
  }

  end(module, text) {
    if (module.ended) return;
    module.ended = true;
    this.keys.close();
    this.status.show(text, module.report, 'Run again starts a new run; the files stay.');
    console.log('vigenere: ' + text.toLowerCase().replace(/\.$/, '') +
                (module.report ? ': ' + module.report : ''));
    // Nothing is left to break or to type to; Run again follows the break in the tab order.
    for (const button of this.runKeys) setAvailable(button, false);
    this.runAgainButton.hidden = false;
  }
}
