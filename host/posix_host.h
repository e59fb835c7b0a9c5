// PosixHost: the program's host on a POSIX system, put together: the controlling terminal as
// the console, the process's standard output and ends, and the file system. Open takes the
// terminal; without one the program has no dialogue and says so in one line on standard error,
// the only thing it ever writes there.
#pragma once

#include "host/file_system.h"
#include "host/posix_file_system.h"
#include "host/posix_process.h"
#include "host/posix_terminal.h"
#include "host/process.h"
#include "host/terminal.h"

namespace host {

class PosixHost {
 public:
  PosixHost() = default;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  // Opens the terminal, installs the signal handlers and takes raw mode, in that order, so
  // that no signal can end the process with the terminal left raw. On failure writes
  // "vigenere: <reason>" and a line end to standard error, leaves the terminal as it was and
  // returns false.
  [[nodiscard]] bool Open();

  [[nodiscard]] Terminal& terminal() { return terminal_; }
  [[nodiscard]] Process& process() { return process_; }
  [[nodiscard]] FileSystem& file_system() { return file_system_; }

 private:
  PosixTerminal terminal_;
  PosixProcess process_{terminal_};
  PosixFileSystem file_system_;
};

}  // namespace host
