// The browser host's side in JavaScript, linked into vigenere.js before the program's code. It
// is written as the page's modules are (const and let, arrow functions, async), but is no module
// itself: emscripten pastes it into the program's classic script, inside the function that
// creates the program's module.
//
// The contract between the page and the program, here once. The page gives the module, when it
// creates it:
//   vigenereConsole  the terminal's side: write(bytes) shows one hand-over; take(capacity) gives
//                    the oldest key event's bytes ({bytes, time}, at most capacity of them) or
//                    null; wait(timeout, resume) calls resume once, as soon as a key event
//                    or the break is there (at once if it is), or after timeout milliseconds
//                    (never, when negative);
//                    breakRaised(), takeBreak() and discard() as the terminal's own calls;
//   vigenereStore    the browser's storage: files() is the Map of name to bytes it holds,
//                    save(files) a promise of 0 once it holds `files` instead, or of the
//                    run-time code of the failure (it then holds what it held);
//   vigenereReport   called with the run-time error report;
// and the module gives the page, once vigenereDirectoryFilled is true, vigenerePutFile(name,
// bytes), vigenereRemoveFile(name) and vigenereSaveDirectory() for the files panel.

// The program's current directory, filled from the storage before main runs.
const vigenereDirectory = '/vigenere';

Module['preRun'] = [].concat(Module['preRun'] || [], () => {
  FS.mkdir(vigenereDirectory);
  FS.chdir(vigenereDirectory);
  Module['vigenereStore'].files().forEach((bytes, name) => {
    FS.writeFile(vigenereDirectory + '/' + name, bytes);
  });
  Module['vigenereDirectoryFilled'] = true;
});

// Every regular file of the directory, by name.
Module['vigenereDirectoryFiles'] = () => {
  const files = new Map();
  FS.readdir(vigenereDirectory).forEach((name) => {
    const path = vigenereDirectory + '/' + name;
    if (FS.isFile(FS.stat(path).mode)) files.set(name, FS.readFile(path));
  });
  return files;
};

// Puts the directory back to `files`: what the storage holds after a write it refused.
function vigenereRestoreDirectory(files) {
  Module['vigenereDirectoryFiles']().forEach((bytes, name) => {
    if (!files.has(name)) FS.unlink(vigenereDirectory + '/' + name);
  });
  files.forEach((bytes, name) => {
    FS.writeFile(vigenereDirectory + '/' + name, bytes);
  });
}

Module['vigenereSaveDirectory'] = async () => {
  const store = Module['vigenereStore'];
  const code = await store.save(Module['vigenereDirectoryFiles']());
  if (code !== 0) vigenereRestoreDirectory(store.files());
  return code;
};

Module['vigenerePutFile'] = (name, bytes) => {
  FS.writeFile(vigenereDirectory + '/' + name, bytes);
};

Module['vigenereRemoveFile'] = (name) => {
  try {
    FS.unlink(vigenereDirectory + '/' + name);
  } catch (error) {
    // Already gone: nothing to remove.
  }
};
