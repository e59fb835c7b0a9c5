// WindowsHost: the program's host on Windows, put together: the process's console as the
// console, the process's standard output and ends, and the file system. Open takes the
// console; without one the program has no dialogue and says so in one line on standard error.
#pragma once

#include "host/host.h"
#include "host/windows/file_system.h"
#include "host/windows/process.h"
#include "host/windows/terminal.h"

namespace host {

class WindowsHost final : public Host {
 public:
  WindowsHost() = default;
  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;

  // Opens the console, installs the signal handlers and takes raw mode, in that order, so that
  // no end can leave the console raw. On failure writes "vigenere: <reason>" and a
  // line end to standard error, leaves the console as it was and returns false.
  [[nodiscard]] bool Open();

  [[nodiscard]] Terminal& terminal() override { return terminal_; }
  [[nodiscard]] Process& process() override { return process_; }
  [[nodiscard]] FileSystem& file_system() override { return file_system_; }

 private:
  WindowsTerminal terminal_;
  WindowsProcess process_{terminal_};
  WindowsFileSystem file_system_;
};

}  // namespace host
