#include "host/posix/host.h"

#include "host/posix/system_call.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace host {

namespace {

void Append(char* line, std::size_t capacity, const char* text) {
  std::size_t length = std::strlen(line);
  for (; *text != '\0' && length + 1 < capacity; ++text) line[length++] = *text;
  line[length] = '\0';
}

// "vigenere: <what>: <the system's words for the error>", one line on standard error.
void ReportFailure(const TerminalFailure& failure) {
  char line[256] = "vigenere: ";
  // One byte stays free for the line end.
  constexpr std::size_t kTextCapacity = sizeof line - 1;
  Append(line, kTextCapacity, failure.what);
  if (failure.error != 0) {
    Append(line, kTextCapacity, ": ");
    Append(line, kTextCapacity, std::strerror(failure.error));
  }
  std::size_t length = std::strlen(line);
  line[length++] = '\n';
  static_cast<void>(WriteWhole(STDERR_FILENO, std::string_view(line, length)));
}

}  // namespace

bool PosixHost::Open() {
  if (TerminalFailure failure = terminal_.Open()) {
    ReportFailure(failure);
    return false;
  }
  terminal_.InstallSignalHandlers();
  process_.InstallSignalHandlers();
  if (TerminalFailure failure = terminal_.EnterRawMode()) {
    ReportFailure(failure);
    return false;
  }
  return true;
}

std::unique_ptr<Host> OpenHost() {
  auto posix_host = std::make_unique<PosixHost>();
  if (!posix_host->Open()) return nullptr;
  return posix_host;
}

}  // namespace host
