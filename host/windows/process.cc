#include "host/windows/process.h"

#include <cstdio>
#include <cstring>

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

void Append(char* line, std::size_t capacity, const char* text) {
  std::size_t length = std::strlen(line);
  for (; *text != '\0' && length + 1 < capacity; ++text) line[length++] = *text;
  line[length] = '\0';
}

}  // namespace

void WindowsProcess::WriteStandardOutput(std::string_view bytes) {
  if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), bytes.size())) return;
  ReportToStandardError("cannot write the report to standard output", GetLastError());
  static_cast<void>(WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size()));
}

void WindowsProcess::InstallSignalHandlers() { InstallEndHandlers(&ReleaseAtTheEnd); }

void WindowsProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void WindowsProcess::Exit(int code) {
  ReleaseAtTheEnd();
  ExitProcess(static_cast<UINT>(code));
}

void ReportToStandardError(const char* what, DWORD error) {
  char line[512] = "vigenere: ";
  // Room stays for the line end.
  constexpr std::size_t kTextCapacity = sizeof line - 2;
  Append(line, kTextCapacity, what);
  if (error != 0) {
    char words[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, words, sizeof words, nullptr);
    // The system's words end with a line end and often a full stop of their own.
    while (length > 0 && (words[length - 1] == '\r' || words[length - 1] == '\n' ||
                          words[length - 1] == ' ' || words[length - 1] == '.')) {
      words[--length] = '\0';
    }
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(error));
    Append(line, kTextCapacity, ": ");
    if (length > 0) {
      Append(line, kTextCapacity, words);
      Append(line, kTextCapacity, " (");
      Append(line, kTextCapacity, number);
      Append(line, kTextCapacity, ")");
    } else {
      Append(line, kTextCapacity, number);
    }
  }
  Append(line, sizeof line, "\r\n");
  static_cast<void>(WriteAll(GetStdHandle(STD_ERROR_HANDLE), line, std::strlen(line)));
}

}  // namespace host
