#include "host/posix/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/posix/file_system.h"
#include "host/posix/signals.h"
#include "host/posix/system_call.h"

namespace host {

PosixProcess::PosixProcess(PosixTerminal& terminal)
    : terminal_(terminal),
      standard_output_closed_at_start_(fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) {}

void PosixProcess::InstallSignalHandlers() { InstallEndHandlers(); }

void PosixProcess::WriteStandardOutput(std::string_view bytes) {
  const int error = standard_output_closed_at_start_ ? EBADF : WriteWhole(STDOUT_FILENO, bytes);
  if (error == 0) return;
  // The report is not lost: standard error gets the reason in a line of its own, then the
  // report whole (standard output may hold a part of it).
  std::string reason = "vigenere: cannot write the report to standard output: ";
  reason += std::strerror(error);
  reason += '\n';
  if (WriteWhole(STDERR_FILENO, reason) == 0) static_cast<void>(WriteWhole(STDERR_FILENO, bytes));
}

void PosixProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void PosixProcess::Exit(int code) {
  ReleaseTerminal();
  RemoveUnfinishedFile();
  _exit(code);
}

}  // namespace host
