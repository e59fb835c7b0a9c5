// The run's life: a run of the program from its start to its end, shown on the status line, and
// Run again.

// The program's code is fetched and compiled once for every run, while the page sets up and the
// storage opens; as it streams in where the server names its type, else once it is in.
let programCode = null;
function compileProgram() {
  if (programCode === null) {
    programCode = WebAssembly.compileStreaming(fetch('vigenere.wasm')).catch(
      () => fetch('vigenere.wasm').then((response) => response.arrayBuffer())
        .then((bytes) => WebAssembly.compile(bytes)));
  }
  return programCode;
}

function isExitStatus(error) {
  return error !== null && typeof error === 'object' && error.name === 'ExitStatus';
}

// The status line: what the run is doing, and the run-time report once there is one.
export class StatusLine {
  constructor(text, report) {
    this.text = text;
    this.report = report;
  }

  show(text, report) {
    this.text.textContent = text;
    this.report.textContent = report || '';
  }
}

// The runs of the program on the page, one after another: each a new instance of vigenere.js's
// module, given what host/browser/page_glue.js names (the terminal's side, the storage, the
// report). `terminal` is the xterm.js terminal, `keys` the KeyQueue, `store` the FileStore.
export class ProgramRuns {
  constructor({ terminal, keys, store, status, breakButton, runAgainButton }) {
    this.terminal = terminal;
    this.keys = keys;
    this.store = store;
    this.status = status;
    this.breakButton = breakButton;
    this.runAgainButton = runAgainButton;
    this.module = null;
    compileProgram();
    // An exit from inside a resumed key wait also rejects the wait's promise: that is the end
    // the page already shows, not a failure.
    window.addEventListener('unhandledrejection', (event) => {
      if (isExitStatus(event.reason)) event.preventDefault();
    });
    runAgainButton.addEventListener('click', () => {
      terminal.reset();
      this.start();
      terminal.focus();
    });
  }

  // The running program's module, once its directory holds the files; else null.
  live() {
    const module = this.module;
    return module !== null && !module.ended && module.vigenereDirectoryFilled ? module : null;
  }

  start() {
    const keys = this.keys;
    const module = {
      ended: false,
      report: '',
      vigenereConsole: {
        write: (bytes) => this.terminal.write(bytes),
        take: (capacity) => keys.take(capacity),
        wait: (timeout, resume) => keys.wait(timeout, resume),
        breakRaised: () => keys.breakRaised,
        takeBreak: () => keys.takeBreak(),
        discard: () => keys.discard(),
      },
      vigenereStore: this.store,
      vigenereReport: (text) => {
        module.report = text.replace(/[\r\n]+$/, '');
        console.log(module.report);
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      instantiateWasm: (imports, instantiated) => {
        compileProgram().then((code) => WebAssembly.instantiate(code, imports).then((instance) => {
          instantiated(instance, code);
        })).catch((error) => this.end(module, 'Stopped: ' + error));
        return {};
      },
      onRuntimeInitialized: () => this.status.show('Running'),
      onExit: (code) => this.end(module, 'Ended with exit code ' + code),
      onAbort: (what) => this.end(module, 'Stopped: ' + what),
    };
    this.module = module;
    keys.open();
    this.runAgainButton.hidden = true;
    this.breakButton.disabled = false;
    this.status.show('Starting');
    window.createVigenere(module).catch((error) => {
      if (!isExitStatus(error)) this.end(module, 'Stopped: ' + error);
    });
  }

  end(module, text) {
    if (module.ended) return;
    module.ended = true;
    this.keys.close();
    this.status.show(text, module.report);
    console.log('vigenere: ' + text.toLowerCase() + (module.report ? ': ' + module.report : ''));
    // Nothing is left to break; Run again takes the button's place in the tab order.
    this.breakButton.disabled = true;
    this.runAgainButton.hidden = false;
  }
}
