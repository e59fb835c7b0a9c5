// WindowsProcess: standard output and the ends of the process on Windows. Every end gives the
// console its modes back and removes a result file left half written: a normal exit, a
// run-time error, the console window closed (or the user logging off, or the system shutting
// down: exit 129), and an unhandled exception, which then ends the process with its own code.
#pragma once

#include <windows.h>

#include <string_view>

#include "host/process.h"
#include "host/standard_streams.h"
#include "host/windows/terminal.h"

namespace host {

class WindowsProcess final : public Process, public StandardStreams {
 public:
  explicit WindowsProcess(WindowsTerminal& terminal) : terminal_(terminal) {}

  // The crash filter and the control handler, from host/windows/signals.h (which holds the whole
  // table).
  void InstallSignalHandlers();

  // Writes everything to standard output, with StandardStreams' fallback to standard error.
  void WriteStandardOutput(std::string_view bytes) override { WriteReport(bytes); }

  void ReportNoMemoryForScreen() override;

  void ReleaseTerminal() override;

  [[noreturn]] void Exit(int code) override;

 private:
  [[nodiscard]] SystemError WriteToStandardOutput(std::string_view bytes) override;
  [[nodiscard]] bool WriteToStandardError(std::string_view bytes) override;
  // The system's words and the number, "Access is denied (error 5)", or the number alone.
  void AppendErrorWords(SystemError error, MessageLine& line) override;
  [[nodiscard]] std::string_view LineEnd() const override { return "\r\n"; }

  WindowsTerminal& terminal_;
};

}  // namespace host
