#include "host/windows/host.h"

namespace host {

bool WindowsHost::Open() {
  // Once, before anything touches a disk: a hardware failure never asks the user anything
  // (SEM_FAILCRITICALERRORS) but fails its call, which reports it.
  SetErrorMode(SEM_FAILCRITICALERRORS);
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
  auto windows_host = std::make_unique<WindowsHost>();
  if (!windows_host->Open()) return nullptr;
  return windows_host;
}

}  // namespace host
