#include "host/posix/process.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "host/posix/file_system.h"
#include "host/posix/signals.h"
#include "host/posix/system_call.h"

namespace host {
namespace {

// What every end gives back before the process goes. Async-signal-safe.
void ReleaseAtTheEnd() noexcept {
  PosixTerminal::RestoreModes();
  RemoveUnfinishedFile();
}

}  // namespace

void PosixProcess::InstallSignalHandlers() { InstallEndHandlers(&ReleaseAtTheEnd); }

void PosixProcess::WriteStandardOutput(std::string_view bytes) {
  const int error = WriteWhole(STDOUT_FILENO, bytes);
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
  ReleaseAtTheEnd();
  _exit(code);
}

}  // namespace host
