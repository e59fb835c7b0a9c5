#include "host/posix/host.h"

namespace host {

bool PosixHost::Open() {
  if (TerminalFailure failure = terminal_.Open()) {
    process_.WriteMessage(failure.what, failure.error);
    return false;
  }
  process_.InstallSignalHandlers();
  if (TerminalFailure failure = terminal_.EnterRawMode()) {
    process_.WriteMessage(failure.what, failure.error);
    return false;
  }
  return true;
}

std::unique_ptr<Host> OpenHost() {
  auto posix_host = std::make_unique<PosixHost>();
  // Open has already sent its message, so the caller gets only null.
  if (!posix_host->Open()) return nullptr;
  return posix_host;
}

}  // namespace host
