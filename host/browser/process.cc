#include "host/browser/process.h"

#include <emscripten.h>

#include <cstdlib>

#include "host/posix/file_system.h"

namespace host {
namespace {

EM_JS(void, vigenere_page_report, (const char* bytes, int size),
      { Module.vigenereReport(UTF8ToString(bytes, size)); });

}  // namespace

void BrowserProcess::WriteStandardOutput(std::string_view bytes) {
  vigenere_page_report(bytes.data(), static_cast<int>(bytes.size()));
}

void BrowserProcess::ReportNoMemoryForScreen() {
  WriteStandardOutput("vigenere: not enough memory for the screen: Cannot allocate memory");
}

void BrowserProcess::Exit(int code) {
  // The store never held the temporary file (it is written after a rename or a removal only),
  // so removing it from memory is all that an end has to do.
  RemoveUnfinishedFile();
  // The run-time's exit, which hands the code to the page.
  std::exit(code);
}

}  // namespace host
