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
//   vigenereStore    the browser's storage: files() is the Map of name to bytes it holds and
//                    file(name) one file's bytes (undefined for none); put(name, bytes, origin)
//                    and remove(name, origin) are promises of 0 once the storage holds the
//                    change, or of the run-time code of the refusal (it then holds what it
//                    held), `origin` telling the page's listeners who made it;
//   vigenereReport   called with the run-time error report;
// and the module gives the page, once vigenereDirectoryFilled is true,
// vigenereMirrorFile(name, bytes) to put a change someone else made to the storage (the files
// panel, another tab: bytes, or null for a removal) into the program's directory.

// The program's current directory, filled from the storage before main runs. The program names
// its files relative to it, so a file's name in the storage is the last part of its path.
const vigenereDirectory = '/vigenere';

const vigenerePathOf = (name) => vigenereDirectory + '/' + name;
const vigenereNameOf = (path) => path.slice(path.lastIndexOf('/') + 1);

Module['preRun'] = [].concat(Module['preRun'] || [], () => {
  FS.mkdir(vigenereDirectory);
  FS.chdir(vigenereDirectory);
  Module['vigenereStore'].files().forEach((bytes, name) => {
    FS.writeFile(vigenerePathOf(name), bytes);
  });
  Module['vigenereDirectoryFilled'] = true;
});

// Puts `name` in the directory as `bytes`, or removes it for null.
function vigenerePlaceFile(name, bytes) {
  if (bytes !== null && bytes !== undefined) {
    FS.writeFile(vigenerePathOf(name), bytes);
    return;
  }
  try {
    FS.unlink(vigenerePathOf(name));
  } catch (error) {
    // Already gone: nothing to remove.
  }
}

// After a change the storage refused, the file in the directory is again what the storage
// holds: the old file whole.
async function vigenereStoreChange(name, bytes) {
  const store = Module['vigenereStore'];
  const code =
    bytes === null ? await store.remove(name, Module) : await store.put(name, bytes, Module);
  if (code !== 0) vigenerePlaceFile(name, store.file(name));
  return code;
}

// The file at `path` is stored as the directory holds it now (after a rename over its name).
Module['vigenereStoreFile'] = (path) => {
  const name = vigenereNameOf(path);
  return vigenereStoreChange(name, FS.readFile(vigenerePathOf(name)));
};

// The file at `path` is removed from the storage (after its removal from the directory).
Module['vigenereStoreRemoval'] = (path) => vigenereStoreChange(vigenereNameOf(path), null);

// The file at `path` in the directory is what the storage holds again (a rename that failed).
Module['vigenereRestoreFile'] = (path) => {
  const name = vigenereNameOf(path);
  vigenerePlaceFile(name, Module['vigenereStore'].file(name));
};

Module['vigenereMirrorFile'] = vigenerePlaceFile;
