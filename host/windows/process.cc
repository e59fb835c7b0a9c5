#include "host/windows/process.h"

#include "host/windows/file_system.h"
#include "host/windows/signals.h"

namespace host {
namespace {

// Writes all of `bytes` to `handle`; false with the error left for GetLastError otherwise.
bool WriteAll(HANDLE handle, const char* bytes, std::size_t size) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::size_t written = 0;
  while (written < size) {
    DWORD count = 0;
    if (!WriteFile(handle, bytes + written, static_cast<DWORD>(size - written), &count, nullptr)) {
      return false;
    }
    if (count == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    written += count;
  }
  return true;
}

// What every end gives back before the process goes. Callable from any thread.
void ReleaseAtTheEnd() noexcept {
  WindowsTerminal::RestoreModes();
  RemoveUnfinishedFile();
}

}  // namespace

SystemError WindowsProcess::WriteToStandardOutput(std::string_view bytes) {
  if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), bytes.size())) return 0;
  // A failure always has a number, so that it never reads as success.
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_WRITE_FAULT;
}

bool WindowsProcess::WriteToStandardError(std::string_view bytes) {
  return WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size());
}

void WindowsProcess::InstallSignalHandlers() { InstallEndHandlers(&ReleaseAtTheEnd); }

void WindowsProcess::ReportNoMemoryForScreen() {
  static_cast<void>(WriteMessage("not enough memory for the screen", ERROR_NOT_ENOUGH_MEMORY));
}

void WindowsProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void WindowsProcess::Exit(int code) {
  ReleaseAtTheEnd();
  ExitProcess(static_cast<UINT>(code));
}

void WindowsProcess::AppendErrorWords(SystemError error, MessageLine& line) {
  char words[256] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, words, sizeof words, nullptr);
  // The system's words end with a line end and often a full stop of their own.
  while (length > 0 && (words[length - 1] == '\r' || words[length - 1] == '\n' ||
                        words[length - 1] == ' ' || words[length - 1] == '.')) {
    words[--length] = '\0';
  }
  if (length > 0) {
    line.Append(std::string_view(words, length));
    line.Append(" (error ");
    line.Append(error);
    line.Append(")");
  } else {
    line.Append("error ");
    line.Append(error);
  }
}

}  // namespace host
