// BrowserProcess: the process's ends on a web page. The run-time error report goes to the page,
// which shows it beside the exit code and writes it to the browser's console; every end removes
// a result file left half written and hands the exit code to the page, which then stops giving
// keys to the program and offers a new run.
#pragma once

#include <string_view>

#include "host/process.h"

namespace host {

class BrowserProcess final : public Process {
 public:
  void WriteStandardOutput(std::string_view bytes) override;

  // The line goes to the page, as the report does: a page has no standard error to show.
  void ReportNoMemoryForScreen() override;

  // The page's terminal has no modes of the program's to give back.
  void ReleaseTerminal() override {}

  [[noreturn]] void Exit(int code) override;
};

}  // namespace host
