// The glue's side of the program built for the browser's promise integration (JSPI), linked
// into vigenere-jspi.js after page_glue.js, with vigenereSuspendingImports before it (written by
// host/browser/CMakeLists.txt: the page's calls that the program waits for, each a function
// that answers a promise). The page gives this module what it gives the Asyncify build's, its
// instantiateWasm hook included, which this wraps: the waits go to WebAssembly as imports that
// suspend the program until their promise settles, found by the functions themselves (which
// keep their identity through minification, as their names do not), and main is started once
// the run-time is up, as a function that answers a promise, its answer taken to the run-time's
// exit as a return from main is.

Module['noInitialRun'] = true;

// True while main is being started: the export the run-time reads then is main's.
let vigenereMainStarting = false;

{
  const pageInstantiate = Module['instantiateWasm'];
  Module['instantiateWasm'] = (imports, instantiated) => {
    // (No destructuring here: the toolchain's optimiser of the glue loses it in a loop's head.)
    const suspending = {};
    for (const space of Object.keys(imports)) {
      suspending[space] = {};
      for (const name of Object.keys(imports[space])) {
        const value = imports[space][name];
        suspending[space][name] =
          vigenereSuspendingImports.includes(value) ? new WebAssembly.Suspending(value) : value;
      }
    }
    return pageInstantiate(suspending, (instance, code) => {
      // The instance's exports are frozen; the run-time reads them through this instead, which
      // gives main as the function that answers a promise.
      const exports = instance.exports;
      const seen = new Proxy({}, {
        get: (target, key) => {
          const value = exports[key];
          if (!vigenereMainStarting || typeof value !== 'function') return value;
          vigenereMainStarting = false;
          return WebAssembly.promising(value);
        },
      });
      instantiated({ exports: seen }, code);
    });
  };
}

// Any postRun given to the module runs first, then main.
const vigenereGivenPostRun = Module['postRun'] || [];
Module['postRun'] = [].concat(vigenereGivenPostRun, () => {
  vigenereMainStarting = true;
  let answer;
  try {
    answer = Module['_main'](0, 0);
  } finally {
    vigenereMainStarting = false;
  }
  answer.then((code) => exit(code)).catch(vigenereEndOnError);
});
