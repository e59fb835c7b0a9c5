#include "host/browser/process.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

EM_JS(void, vigenere_page_report, (const char* bytes, int size),
      { Module.vigenereReport(UTF8ToString(bytes, size)); });

}  // namespace

SystemError BrowserProcess::WriteToStandardOutput(std::string_view bytes) {
  vigenere_page_report(bytes.data(), static_cast<int>(bytes.size()));
  return 0;
}

bool BrowserProcess::WriteToStandardError(std::string_view bytes) {
  vigenere_page_report(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

void BrowserProcess::AppendErrorWords(SystemError error, MessageLine& line) {
  // The one error the page's process reports: the browser's C library calls it "Out of memory".
  if (error == ENOMEM) {
    line.Append("Cannot allocate memory");
    return;
  }
  line.Append(std::strerror(static_cast<int>(error)));
}

void BrowserProcess::ReportNoMemoryForScreen() {
  static_cast<void>(WriteMessage("not enough memory for the screen", ENOMEM));
}

void BrowserProcess::Exit(int code) {
  // A temporary file is the program's own buffer, never in the storage: an end leaves nothing
  // half written behind. The run-time's exit hands the code to the page.
  std::exit(code);
}

}  // namespace host
