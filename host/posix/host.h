// PosixHost: the program's host on a POSIX system, put together: the controlling terminal as
// the console, the process's standard output and ends, and the file system. Open takes the
// terminal; without one the program has no dialogue and says so in one line on standard error.
#pragma once

#include "host/host.h"
#include "host/posix/file_system.h"
#include "host/posix/process.h"
#include "host/posix/terminal.h"

namespace host {

class PosixHost final : public Host {
 public:
  PosixHost() = default;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  // Opens the terminal, installs the signal handlers and takes raw mode, in that order, so
  // that no signal can end the process with the terminal left raw. On failure writes
  // "vigenere: <reason>" and a line end to standard error, leaves the terminal as it was and
  // returns false.
  [[nodiscard]] bool Open();

  [[nodiscard]] Terminal& terminal() override { return terminal_; }
  [[nodiscard]] Process& process() override { return process_; }
  [[nodiscard]] FileSystem& file_system() override { return file_system_; }

 private:
  PosixTerminal terminal_;
  PosixProcess process_{terminal_};
  PosixFileSystem file_system_;
};

}  // namespace host
