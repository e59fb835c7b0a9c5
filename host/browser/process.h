// BrowserProcess: the process's ends on a web page. The run-time error report goes to the page,
// which shows it beside the exit code and writes it to the browser's console; every end hands
// the exit code to the page (a result file half written was never in the storage), which then
// stops giving keys to the program and offers a new run.
#pragma once

#include <string_view>

#include "host/process.h"
#include "host/standard_streams.h"

namespace host {

class BrowserProcess final : public Process, public StandardStreams {
 public:
  // The report goes to the page, which never refuses it.
  void WriteStandardOutput(std::string_view bytes) override { WriteReport(bytes); }

  void ReportNoMemoryForScreen() override;

  // The page's terminal has no modes of the program's to give back.
  void ReleaseTerminal() override {}

  [[noreturn]] void Exit(int code) override;

 private:
  [[nodiscard]] SystemError WriteToStandardOutput(std::string_view bytes) override;
  // A page has no standard error to show: the program's own lines go to the page as the report
  // does.
  [[nodiscard]] bool WriteToStandardError(std::string_view bytes) override;
  // The words the Linux program's C library has for the error, so that the page says what the
  // Linux program says; the browser's C library words some errors otherwise.
  void AppendErrorWords(SystemError error, MessageLine& line) override;
  // The page shows every text it is handed as a line of its own, so a line is not ended.
  [[nodiscard]] std::string_view LineEnd() const override { return ""; }
};

}  // namespace host
