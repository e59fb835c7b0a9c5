#include "host/browser/page_waits.h"

#include <emscripten.h>

namespace host::page {
namespace {

// clang-format is kept off the JavaScript, whose operators it would split as though they were
// C++.
// clang-format off

// The page's program is built one of two ways, and a browser runs the one it can: for the
// browser's promise integration (JSPI), where each wait is a function of the page answering a
// promise, which the glue hands to WebAssembly as an import that suspends (page_glue_jspi.js);
// or with Asyncify. Each wait here is declared by one of these two macros, which is how
// host/browser/CMakeLists.txt finds them all for either build:
//   VIGENERE_SUSPENDING_JS        a function of the page, its body as written for the build;
//   VIGENERE_SUSPENDING_ASYNC_JS  a function whose body is an async function's (it may await).
#define VIGENERE_SUSPENDING_JS(ret, name, params, ...) EM_JS(ret, name, params, __VA_ARGS__)
#if VIGENERE_PAGE_JSPI
#define VIGENERE_SUSPENDING_ASYNC_JS(ret, name, params, ...) \
  EM_JS(ret, name, params, { return (async () => __VA_ARGS__)(); })
#else
#define VIGENERE_SUSPENDING_ASYNC_JS(ret, name, params, ...) \
  EM_ASYNC_JS(ret, name, params, __VA_ARGS__)
#endif

#if VIGENERE_PAGE_JSPI
// The wait is a promise, resolved in the event that ends it: the program runs on in the
// microtask right after that event, before the browser draws anything.
VIGENERE_SUSPENDING_JS(void, vigenere_console_wait, (double timeout), {
  return new Promise((resume) => Module.vigenereConsole.wait(timeout, resume));
});
#else
// The page resumes the program inside the event that ends the wait, not later through a promise,
// so that a key is echoed as soon as a terminal would echo it. The program may end or fail while
// it runs there: the glue's vigenereEndOnError takes what it throws, as the other build's takes
// what its main's promise rejects with, and the page's event handler itself never throws.
VIGENERE_SUSPENDING_JS(void, vigenere_console_wait, (double timeout), {
  Asyncify.handleSleep(function(wakeUp) {
    Module.vigenereConsole.wait(timeout, function() {
      try {
        wakeUp();
      } catch (error) {
        vigenereEndOnError(error);
      }
    });
  });
});
#endif

VIGENERE_SUSPENDING_ASYNC_JS(int, vigenere_files_put,
                             (const char* name, const std::uint8_t* bytes, int size), {
  return await Module.vigenereFilePut(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

VIGENERE_SUSPENDING_ASYNC_JS(int, vigenere_files_remove, (const char* name), {
  return await Module.vigenereFileRemove(UTF8ToString(name));
});

// clang-format on

}  // namespace

void WaitForKeyEvent(double timeout) { vigenere_console_wait(timeout); }

int PutFile(const char* name, std::span<const std::uint8_t> bytes) {
  return vigenere_files_put(name, bytes.data(), static_cast<int>(bytes.size()));
}

int RemoveFile(const char* name) { return vigenere_files_remove(name); }

}  // namespace host::page
