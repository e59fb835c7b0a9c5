// PosixProcess: standard output and the ends of the process on a POSIX system. Every end gives
// the terminal its modes back and removes a result file left half written: a normal exit, a
// run-time error, SIGTERM and SIGHUP (exit 128 + signal), and the crash signals, which then take
// their default course so that the crash is still seen as one.
#pragma once

#include <string_view>

#include "host/posix/terminal.h"
#include "host/process.h"
#include "host/standard_streams.h"

namespace host {

class PosixProcess final : public Process, public StandardStreams {
 public:
  // Notes whether standard output and standard error are closed now, at start: the descriptor
  // may belong to a file of the program's own later, and what is meant for the stream must not
  // reach that file.
  explicit PosixProcess(PosixTerminal& terminal);

  // The handlers of SIGINT (the break flag), SIGTSTP (stop with the modes given back) and
  // SIGCONT (raw mode again and a redraw) for the terminal's waits, and those of every signal
  // that would end the process, with SIGPIPE and SIGXFSZ ignored (host/posix/signals.h holds
  // the whole table). Call after the terminal is open, before it takes raw mode.
  void InstallSignalHandlers();

  // Writes everything to file descriptor 1, across short writes and EINTR, with
  // StandardStreams' fallback to standard error, which a descriptor closed at start sends the
  // report to as well.
  void WriteStandardOutput(std::string_view bytes) override { WriteReport(bytes); }

  void ReportNoMemoryForScreen() override;

  void ReleaseTerminal() override;

  [[noreturn]] void Exit(int code) override;

 private:
  [[nodiscard]] SystemError WriteToStandardOutput(std::string_view bytes) override;
  [[nodiscard]] bool WriteToStandardError(std::string_view bytes) override;
  // strerror's words.
  void AppendErrorWords(SystemError error, MessageLine& line) override;
  [[nodiscard]] std::string_view LineEnd() const override { return "\n"; }

  PosixTerminal& terminal_;
  bool standard_output_closed_at_start_ = false;
  bool standard_error_closed_at_start_ = false;
};

}  // namespace host
