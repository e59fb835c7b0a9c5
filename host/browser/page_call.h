// The calls into the page that wait for it: the key wait and the storage's writes give the page
// its thread back until a promise of the page's settles. A page's program is built one of two
// ways, and a browser runs the one it can: with the browser's promise integration (JSPI), where
// such a call is a JavaScript function answering a promise, which the glue hands to WebAssembly
// as one that suspends (page_glue_jspi.js); or with Asyncify, where it is the toolchain's async
// function. host/browser/CMakeLists.txt names them all, once, for both builds.
#pragma once

#include <emscripten.h>

// A function of the page, its body an async function's (it may await), whose answer the
// program waits for. clang-format is kept off the JavaScript, whose arrows it would split.
// clang-format off
#if VIGENERE_PAGE_JSPI
#define VIGENERE_AWAITING_JS(ret, name, params, ...) \
  EM_JS(ret, name, params, { return (async () => __VA_ARGS__)(); })
#else
#define VIGENERE_AWAITING_JS(ret, name, params, ...) EM_ASYNC_JS(ret, name, params, __VA_ARGS__)
#endif
// clang-format on
