// PosixProcess: standard output and the ends of the process on a POSIX system. Every end gives
// the terminal its modes back and removes a result file left half written: a normal exit, a
// run-time error, SIGTERM and SIGHUP (exit 128 + signal), and the crash signals, which then take
// their default course so that the crash is still seen as one.
#pragma once

#include <string_view>

#include "host/posix/terminal.h"
#include "host/process.h"

namespace host {

class PosixProcess final : public Process {
 public:
  // Notes whether standard output is closed now, at start: the descriptor may belong to a file
  // of the program's own later.
  explicit PosixProcess(PosixTerminal& terminal);

  // The handlers of every signal that would end the process, and SIGPIPE and SIGXFSZ ignored
  // (host/posix/signals.h holds the whole table).
  void InstallSignalHandlers();

  // Writes everything to file descriptor 1, across short writes and EINTR. Where standard
  // output refuses it (a full disk, a closed pipe, a descriptor closed at start), standard
  // error gets the line "vigenere: cannot write the report to standard output: <the system's
  // reason>" and then the report itself; the exit code stays the caller's.
  void WriteStandardOutput(std::string_view bytes) override;

  void ReleaseTerminal() override;

  [[noreturn]] void Exit(int code) override;

 private:
  PosixTerminal& terminal_;
  bool standard_output_closed_at_start_ = false;
};

}  // namespace host
