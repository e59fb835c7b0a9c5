#include "host/browser/page_waits.h"

#include <emscripten.h>

namespace host::page {
namespace {

// clang-format is kept off the JavaScript, whose operators it would split as though they were
// C++.
// clang-format off

// The page resumes the program inside the event that ends the wait, not later through a promise,
// so that a key is echoed as soon as a terminal would echo it. The program may end or fail while
// it runs there: that becomes a rejected promise, as it would after a wait that awaits one, and
// the page's event handler itself never throws.
EM_JS(void, vigenere_console_wait, (double timeout), {
  Asyncify.handleSleep(function(wakeUp) {
    Module.vigenereConsole.wait(timeout, function() {
      try {
        wakeUp();
      } catch (error) {
        Promise.reject(error);
      }
    });
  });
});

EM_ASYNC_JS(int, vigenere_files_put, (const char* name, const std::uint8_t* bytes, int size), {
  return await Module.vigenereFilePut(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

EM_ASYNC_JS(int, vigenere_files_remove, (const char* name), {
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
