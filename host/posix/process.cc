/*
 * Writes to descriptors 1 and 2, restores the terminal's modes and removes an unfinished file when
 * the process ends. Exit and the end signals' handlers share one release function, so both clean
 * up alike.
 */
#include "host/posix/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/file_system.h"
#include "host/posix/signals.h"
#include "host/posix/system_call.h"

namespace host {
namespace {

// F_GETFD only reads the descriptor's flags, so asking changes nothing; only EBADF counts as
// closed.
bool ClosedNow(int descriptor) { return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

// What every end gives back before the process goes. Async-signal-safe.
void ReleaseAtTheEnd() noexcept {
  PosixTerminal::RestoreModes();
  RemoveUnfinishedFile();
}

}  // namespace

PosixProcess::PosixProcess(PosixTerminal& terminal)
    : terminal_(terminal),
      standard_output_closed_at_start_(ClosedNow(STDOUT_FILENO)),
      standard_error_closed_at_start_(ClosedNow(STDERR_FILENO)) {}

void PosixProcess::InstallSignalHandlers() {
  InstallKeyWaitHandlers();
  InstallEndHandlers(&ReleaseAtTheEnd);
}

SystemError PosixProcess::WriteToStandardOutput(std::string_view bytes) {
  // The same error a write to a closed descriptor gives, so the caller needs no special case.
  if (standard_output_closed_at_start_) return EBADF;
  return static_cast<SystemError>(WriteWhole(STDOUT_FILENO, bytes));
}

bool PosixProcess::WriteToStandardError(std::string_view bytes) {
  if (standard_error_closed_at_start_) return false;
  return WriteWhole(STDERR_FILENO, bytes) == 0;
}

void PosixProcess::AppendErrorWords(SystemError error, MessageLine& line) {
  line.Append(std::strerror(static_cast<int>(error)));
}

void PosixProcess::ReportNoMemoryForScreen() {
  static_cast<void>(WriteMessage("not enough memory for the screen", ENOMEM));
}

void PosixProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void PosixProcess::Exit(int code) {
  ReleaseAtTheEnd();
  // Skips static destructors, atexit functions and stdio flushing, so the release has to come
  // first.
  _exit(code);
}

}  // namespace host
