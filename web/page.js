// The page around the program: its console (an 80 x 25 terminal), the keys typed into it, the
// status line, the break and a new run, the files in the browser's storage and their panel.
// The program itself is vigenere.js, which host/browser/page_glue.js joins to what is here.
'use strict';

(function () {
  const kFontFamily =
    '"DejaVu Sans Mono", "Liberation Mono", "Cascadia Mono", Consolas, Menlo, "Courier New", monospace';
  const kLargestFontSize = 16;
  const kSmallestFontSize = 5;
  const kLargestUpload = 64 * 1024;
  // The run-time codes of a refused write: the storage's quota, and any other refusal.
  const kDiskWriteError = 101;
  const kDeviceWriteFault = 160;

  const statusText = document.getElementById('status-text');
  const reportText = document.getElementById('report');
  const storageNote = document.getElementById('storage-note');
  const breakButton = document.getElementById('break-button');
  const runAgainButton = document.getElementById('run-again');
  const fileChoice = document.getElementById('file-choice');
  const filesMessage = document.getElementById('files-message');
  const terminalElement = document.getElementById('terminal');

  function setStatus(text, report) {
    statusText.textContent = text;
    reportText.textContent = report || '';
  }

  if (typeof WebAssembly !== 'object' || typeof Terminal !== 'function' ||
      typeof createVigenere !== 'function') {
    setStatus('This page needs WebAssembly, which this browser does not have.');
    return;
  }

  // The UTF-8 bytes of a string, a lone surrogate as U+FFFD, as TextEncoder gives them, in a
  // plain array. A key's string is a few characters; on a page that has been idle, Chromium took
  // about 25 us for TextEncoder's call and 5 to 15 us to make a typed array, but next to nothing
  // for a plain array, which the program's memory takes as well.
  function utf8Bytes(text) {
    const bytes = [];
    for (let i = 0; i < text.length; ++i) {
      let code = text.charCodeAt(i);
      if (code >= 0xd800 && code <= 0xdfff) {
        const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
        if (code <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
          code = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
          ++i;
        } else {
          code = 0xfffd;
        }
      }
      if (code < 0x80) {
        bytes.push(code);
      } else if (code < 0x800) {
        bytes.push(0xc0 | (code >> 6), 0x80 | (code & 0x3f));
      } else if (code < 0x10000) {
        bytes.push(0xe0 | (code >> 12), 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f));
      } else {
        bytes.push(0xf0 | (code >> 18), 0x80 | ((code >> 12) & 0x3f),
                   0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f));
      }
    }
    return bytes;
  }

  // The keys typed, as the bytes the terminal sends for each of its key events, each with the
  // moment it came; kept in order from the page's start, while the program works as well, until
  // the program takes them. The break is a flag beside them.
  class KeyQueue {
    constructor() {
      this.events = [];
      this.breakRaised = false;
      this.accepting = true;
      this.wake = null;
    }
    push(bytes) {
      if (!this.accepting || bytes.length === 0) return;
      this.events.push({ bytes: bytes, time: performance.now() });
      this.wakeProgram();
    }
    raiseBreak() {
      if (!this.accepting) return;
      this.breakRaised = true;
      this.wakeProgram();
    }
    wakeProgram() {
      if (this.wake !== null) this.wake();
    }
    take(capacity) {
      if (this.events.length === 0) return null;
      const first = this.events[0];
      if (first.bytes.length <= capacity) return this.events.shift();
      const part = { bytes: first.bytes.slice(0, capacity), time: first.time };
      first.bytes = first.bytes.slice(capacity);
      return part;
    }
    // Calls `resume` once there is a key event or the break (at once if there is one), or
    // after `timeout` milliseconds when it is not negative. It is called from the event that
    // ends the wait, so the program's answer to a key is on the terminal before the key's event
    // is over. No timer runs while the program waits for a key alone.
    wait(timeout, resume) {
      if (this.events.length > 0 || this.breakRaised) {
        resume();
        return;
      }
      let timer = null;
      this.wake = () => {
        this.wake = null;
        if (timer !== null) clearTimeout(timer);
        resume();
      };
      if (timeout >= 0) timer = setTimeout(this.wake, timeout);
    }
    takeBreak() {
      const raised = this.breakRaised;
      this.breakRaised = false;
      return raised;
    }
    discard() {
      this.events = [];
    }
  }

  // The program's files in the browser's storage for this origin (IndexedDB): one record per
  // file, its name the key and its bytes the value. `kept` is what the storage holds; a write
  // replaces all of it in one transaction, so a refused write leaves it as it was. Where the
  // browser refuses storage altogether, the files live in memory for as long as the page does.
  class FileStore {
    constructor() {
      this.database = null;
      this.refused = false;
      this.kept = new Map();
      this.writes = Promise.resolve();
      this.onChange = () => {};
    }
    async open() {
      try {
        this.database = await new Promise((resolve, reject) => {
          const request = indexedDB.open('vigenere', 1);
          request.onupgradeneeded = () => request.result.createObjectStore('files');
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
          request.onblocked = () => reject(new Error('the storage is held by another page'));
        });
        this.kept = await this.readAll();
      } catch (error) {
        this.database = null;
        this.refused = true;
        this.kept = new Map();
        console.warn('vigenere: no storage for the files:', error);
      }
    }
    readAll() {
      return new Promise((resolve, reject) => {
        const files = new Map();
        const transaction = this.database.transaction('files', 'readonly');
        const request = transaction.objectStore('files').openCursor();
        request.onsuccess = () => {
          const cursor = request.result;
          if (cursor === null) return;
          files.set(String(cursor.key), new Uint8Array(cursor.value));
          cursor.continue();
        };
        transaction.oncomplete = () => resolve(files);
        transaction.onabort = () => reject(transaction.error);
      });
    }
    files() {
      return new Map(this.kept);
    }
    // A promise of 0 once the storage holds `files` instead of what it held, or of the run-time
    // code of its refusal. Writes are made one after another, in the order asked.
    save(files) {
      const written = this.writes.then(() => this.write(new Map(files)));
      this.writes = written;
      return written;
    }
    write(files) {
      const done = (code) => {
        if (code === 0) {
          this.kept = files;
          this.onChange();
        }
        return code;
      };
      if (this.database === null) return Promise.resolve(done(0));
      return new Promise((resolve) => {
        const refused = (error) => {
          console.warn('vigenere: the storage refused a write:', error);
          resolve(done(error && error.name === 'QuotaExceededError' ? kDiskWriteError
                                                                     : kDeviceWriteFault));
        };
        let transaction;
        try {
          transaction = this.database.transaction('files', 'readwrite');
          const store = transaction.objectStore('files');
          store.clear();
          files.forEach((bytes, name) => store.put(bytes, name));
        } catch (error) {
          if (transaction) {
            try {
              transaction.abort();
            } catch (ignored) {
              // Already over.
            }
          }
          refused(error);
          return;
        }
        transaction.oncomplete = () => resolve(done(0));
        transaction.onabort = () => refused(transaction.error);
      });
    }
  }

  // The program's code is fetched and compiled while the page sets up and the storage opens,
  // once for every run; as it streams in where the server names its type, else once it is in.
  const programCode = WebAssembly.compileStreaming(fetch('vigenere.wasm')).catch(
    () => fetch('vigenere.wasm').then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes)));

  const term = new Terminal({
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
  const keys = new KeyQueue();
  const store = new FileStore();
  term.open(terminalElement);
  term.focus();

  // The font size at which the 80 columns fit the window, found from the width at the largest.
  const screenElement = terminalElement.querySelector('.xterm-screen');
  const widthPerFontSize = screenElement.getBoundingClientRect().width / kLargestFontSize;
  function fitFont() {
    const style = getComputedStyle(terminalElement);
    const room = terminalElement.parentElement.clientWidth - parseFloat(style.paddingLeft) -
                 parseFloat(style.paddingRight);
    const size = Math.max(kSmallestFontSize,
                          Math.min(kLargestFontSize, Math.floor(room / widthPerFontSize)));
    if (term.options.fontSize !== size) term.options.fontSize = size;
  }
  if (widthPerFontSize > 0) {
    fitFont();
    window.addEventListener('resize', fitFont);
  }

  term.onData((data) => keys.push(utf8Bytes(data)));
  term.onBinary((data) => keys.push(Array.from(data, (c) => c.charCodeAt(0) & 0xff)));

  // Ctrl+Pause is the break, as Ctrl-Break on the PC; its key is "Cancel".
  function isBreakKey(event) {
    return event.ctrlKey && (event.code === 'Pause' || event.key === 'Cancel');
  }
  term.attachCustomKeyEventHandler((event) => !isBreakKey(event));
  document.addEventListener('keydown', (event) => {
    if (!isBreakKey(event)) return;
    event.preventDefault();
    keys.raiseBreak();
  });
  breakButton.addEventListener('click', () => {
    keys.raiseBreak();
    term.focus();
  });

  // A run of the program: a new instance of it, with the files the storage holds.
  let run = null;
  function startRun() {
    const module = {
      ended: false,
      report: '',
      vigenereConsole: {
        write: (bytes) => term.write(bytes),
        take: (capacity) => keys.take(capacity),
        wait: (timeout, resume) => keys.wait(timeout, resume),
        breakRaised: () => keys.breakRaised,
        takeBreak: () => keys.takeBreak(),
        discard: () => keys.discard(),
      },
      vigenereStore: store,
      vigenereReport: (text) => {
        module.report = text.replace(/[\r\n]+$/, '');
        console.log(module.report);
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      instantiateWasm: (imports, instantiated) => {
        programCode.then((code) => WebAssembly.instantiate(code, imports).then((instance) => {
          instantiated(instance, code);
        })).catch((error) => endRun(module, 'Stopped: ' + error));
        return {};
      },
      onRuntimeInitialized: () => setStatus('Running'),
      onExit: (code) => endRun(module, 'Ended with exit code ' + code),
      onAbort: (what) => endRun(module, 'Stopped: ' + what),
    };
    run = module;
    keys.accepting = true;
    keys.breakRaised = false;
    runAgainButton.hidden = true;
    breakButton.disabled = false;
    setStatus('Starting');
    createVigenere(module).catch((error) => {
      if (!isExitStatus(error)) endRun(module, 'Stopped: ' + error);
    });
  }
  function endRun(module, text) {
    if (module.ended) return;
    module.ended = true;
    keys.accepting = false;
    keys.breakRaised = false;
    keys.discard();
    setStatus(text, module.report);
    console.log('vigenere: ' + text.toLowerCase() + (module.report ? ': ' + module.report : ''));
    // Nothing is left to break; Run again takes the button's place in the tab order.
    breakButton.disabled = true;
    runAgainButton.hidden = false;
  }
  function isExitStatus(error) {
    return error !== null && typeof error === 'object' && error.name === 'ExitStatus';
  }
  // An exit from inside a resumed key wait also rejects the wait's promise: that is the end
  // the page already shows, not a failure.
  window.addEventListener('unhandledrejection', (event) => {
    if (isExitStatus(event.reason)) event.preventDefault();
  });
  runAgainButton.addEventListener('click', () => {
    term.reset();
    startRun();
    term.focus();
  });

  // The files panel: each file's size, Download, Replace from a file of at most 64 KiB, Delete.
  // A change made here is in the storage, and in the running program's directory, before the
  // panel says it is done, so the program's next command sees it.
  const rows = new Map();
  document.querySelectorAll('#files tr[data-name]').forEach((row) => {
    rows.set(row.dataset.name, row);
  });
  function showFiles() {
    const files = store.files();
    rows.forEach((row, name) => {
      const bytes = files.get(name);
      row.querySelector('.size').textContent =
        bytes === undefined ? 'none' : bytes.length === 1 ? '1 byte' : bytes.length + ' bytes';
      row.querySelector('.download').disabled = bytes === undefined;
      row.querySelector('.delete').disabled = bytes === undefined;
    });
  }
  store.onChange = showFiles;

  async function changeFile(name, bytes) {
    if (run !== null && !run.ended && run.vigenereDirectoryFilled) {
      if (bytes === null) {
        run.vigenereRemoveFile(name);
      } else {
        run.vigenerePutFile(name, bytes);
      }
      return run.vigenereSaveDirectory();
    }
    const files = store.files();
    if (bytes === null) {
      files.delete(name);
    } else {
      files.set(name, bytes);
    }
    return store.save(files);
  }
  function refusedMessage(code) {
    return code === kDiskWriteError ? 'the storage is full' : 'the storage refused the write';
  }

  let replacing = null;
  rows.forEach((row, name) => {
    row.querySelector('.download').addEventListener('click', () => {
      const bytes = store.files().get(name);
      if (bytes === undefined) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 0);
    });
    row.querySelector('.replace').addEventListener('click', () => {
      replacing = name;
      fileChoice.value = '';
      fileChoice.click();
    });
    row.querySelector('.delete').addEventListener('click', async () => {
      const code = await changeFile(name, null);
      filesMessage.textContent =
        code === 0 ? name + ' deleted.' : name + ' not deleted: ' + refusedMessage(code) + '.';
    });
  });
  fileChoice.addEventListener('change', async () => {
    const name = replacing;
    const chosen = fileChoice.files.length > 0 ? fileChoice.files[0] : null;
    fileChoice.value = '';
    if (name === null || chosen === null) return;
    const keep = name + ' not replaced: ';
    if (!(chosen instanceof File)) {
      filesMessage.textContent = keep + 'that is not a file.';
      return;
    }
    if (chosen.size === 0) {
      filesMessage.textContent = keep + chosen.name + ' is empty.';
      return;
    }
    if (chosen.size > kLargestUpload) {
      filesMessage.textContent = keep + chosen.name + ' is larger than 64 KiB.';
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await chosen.arrayBuffer());
    } catch (error) {
      filesMessage.textContent = keep + chosen.name + ' cannot be read.';
      return;
    }
    const code = await changeFile(name, bytes);
    filesMessage.textContent = code === 0
      ? name + ' replaced by ' + chosen.name + ' (' + bytes.length + ' bytes).'
      : keep + refusedMessage(code) + '.';
  });

  // The page's handle for its tests and for a person at the browser's console.
  window.vigenerePage = { terminal: term, store: store, run: () => run };

  store.open().then(() => {
    if (store.refused) {
      storageNote.textContent = 'This browser refuses storage to the page: the files will not be kept.';
      storageNote.hidden = false;
    }
    showFiles();
    startRun();
  });
})();
