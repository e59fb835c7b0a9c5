// Which of the program's two builds this browser runs, each a pair of glue and wasm: the one for
// the browser's promise integration (JSPI: WebAssembly.Suspending and WebAssembly.promising),
// smaller and without Asyncify, where the browser has it, else the Asyncify build. The page
// and its service worker run this same test, so that the worker keeps the very pair the page
// asks for, and neither ever fetches the other. A classic script, for both: in the page's head,
// deferred, it runs after xterm.js and before the page's modules, and asks for the chosen pair
// then.
'use strict';
self.vigenereProgram = (() => {
  const kPairs = {
    jspi: { glue: 'vigenere-jspi.js', code: 'vigenere-jspi.wasm' },
    asyncify: { glue: 'vigenere.js', code: 'vigenere.wasm' },
  };
  const hasJspi = typeof WebAssembly === 'object' &&
                  typeof WebAssembly.Suspending === 'function' &&
                  typeof WebAssembly.promising === 'function';
  const chosen = hasJspi ? kPairs.jspi : kPairs.asyncify;
  const other = hasJspi ? kPairs.asyncify : kPairs.jspi;
  return { glue: chosen.glue, code: chosen.code, unused: [other.glue, other.code] };
})();

// In the page, the chosen glue is asked for at once, and the code is fetched and compiled from
// here, while the page's modules set the page up and its storage opens (it streams in where the
// server names its type, else is compiled once it is in). program_run.js takes both.
if (typeof document === 'object' && document.head) {
  const program = self.vigenereProgram;
  const link = document.createElement('link');
  link.rel = 'preload';
  link.href = program.glue;
  link.as = 'script';
  document.head.appendChild(link);
  program.compiled = WebAssembly.compileStreaming(fetch(program.code)).catch(
    () => fetch(program.code).then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes)));
  // Its failure is the run's to show, once it starts.
  program.compiled.catch(() => {});
}
