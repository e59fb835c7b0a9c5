#include "host/posix/process.h"

#include <unistd.h>

#include "host/posix/file_system.h"
#include "host/posix/signals.h"
#include "host/posix/system_call.h"

namespace host {

void PosixProcess::InstallSignalHandlers() { InstallEndHandlers(); }

void PosixProcess::WriteStandardOutput(std::string_view bytes) {
  static_cast<void>(WriteWhole(STDOUT_FILENO, bytes));
}

void PosixProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void PosixProcess::Exit(int code) {
  ReleaseTerminal();
  RemoveUnfinishedFile();
  _exit(code);
}

}  // namespace host
