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
//   vigenereFiles    the files every tab shares (web/shared_files.js): file(name) is one file's
//                    bytes as the storage holds them (undefined for none); put(name, bytes,
//                    origin) and remove(name, origin) are promises of the storage's answer,
//                    {outcome}, once it holds the change or has refused it (it then holds what
//                    it held), `origin` telling the page's listeners who made it;
//   vigenereReport   called with the run-time error report.
// The program has no files of its own but the temporary it writes: it reads each file from
// vigenereFiles at the open and puts each in place there.

// The program's numbers for the storage's answers (host/browser/error_codes.h): a change made
// (or a file already gone) is 0.
const vigenereRefusals = { full: 1, refused: 2 };

const vigenereAnswerOf = (answer) => vigenereRefusals[answer.outcome] || 0;

Module['vigenereFileSize'] = (name) => {
  const bytes = Module['vigenereFiles'].file(name);
  return bytes === undefined ? -1 : bytes.length;
};

Module['vigenereFileCopy'] = (name, into) => {
  HEAPU8.set(Module['vigenereFiles'].file(name), into);
};

Module['vigenereFilePut'] = async (name, bytes) =>
  vigenereAnswerOf(await Module['vigenereFiles'].put(name, bytes, Module));

Module['vigenereFileRemove'] = async (name) =>
  vigenereAnswerOf(await Module['vigenereFiles'].remove(name, Module));

// A run that ended by exit or abort has told the page already; anything else thrown out of the
// program (a fault of the page's own script under one of its calls) stops it as an abort does,
// with either pair.
function vigenereEndOnError(error) {
  if (error instanceof ExitStatus || ABORT) return;
  try {
    abort(String(error));
  } catch (stopped) {
    // The abort's own throw: the page has been told.
  }
}
