// Which of the program's two builds this browser runs, each a pair of glue and wasm: the one for
// the browser's promise integration (JSPI: WebAssembly.Suspending and WebAssembly.promising),
// smaller and without Asyncify, where the browser has it, else the Asyncify build. The page
// and its service worker run this same test, so that the worker keeps the very pair the page
// asks for, and neither ever fetches the other. A classic script, for both: in the page's head
// it asks for the chosen pair at once, before the body's scripts have run, as they are needed
// the moment the page's modules start.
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

if (typeof document === 'object' && document.head) {
  const ask = (href, as, type) => {
    const link = document.createElement('link');
    link.rel = 'preload';
    link.href = href;
    link.as = as;
    if (type) link.type = type;
    // The program's code is fetched as fetch() asks for it, or the preload goes unused.
    if (as === 'fetch') link.crossOrigin = 'anonymous';
    document.head.appendChild(link);
  };
  ask(self.vigenereProgram.code, 'fetch', 'application/wasm');
  ask(self.vigenereProgram.glue, 'script');
}
