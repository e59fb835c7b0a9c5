// WindowsProcess: standard output and the ends of the process on Windows. Every end gives the
// console its modes back and removes a result file left half written: a normal exit, a
// run-time error, the console window closed (or the user logging off, or the system shutting
// down: exit 129), and an unhandled exception, which then ends the process with its own code.
#pragma once

#include <windows.h>

#include <string_view>

#include "host/process.h"
#include "host/windows/terminal.h"

namespace host {

class WindowsProcess final : public Process {
 public:
  explicit WindowsProcess(WindowsTerminal& terminal) : terminal_(terminal) {}

  // The crash filter and the control handler, from host/windows/signals.h.
  static void InstallSignalHandlers();

  // Writes everything to standard output; where that refuses it, the reason and the bytes go
  // to standard error.
  void WriteStandardOutput(std::string_view bytes) override;

  void ReleaseTerminal() override;

  [[noreturn]] void Exit(int code) override;

 private:
  WindowsTerminal& terminal_;
};

// Writes "vigenere: <what>" with the system's words for `error` (none for 0) and a line end
// to standard error.
void ReportToStandardError(const char* what, DWORD error);

}  // namespace host
