#include "host/windows/process.h"

#include <cstdio>
#include <cstring>

#include "host/windows/file_system.h"

namespace host {
namespace {

// The exit code of a console that went away, as of a hang-up on POSIX.
constexpr UINT kConsoleClosedExitCode = 129;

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

void Append(char* line, std::size_t capacity, const char* text) {
  std::size_t length = std::strlen(line);
  for (; *text != '\0' && length + 1 < capacity; ++text) line[length++] = *text;
  line[length] = '\0';
}

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      WindowsTerminal::RaiseBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process a few seconds after this event whatever the handler does;
      // these steps take milliseconds.
      WindowsTerminal::RestoreModes();
      RemoveUnfinishedFile();
      TerminateProcess(GetCurrentProcess(), kConsoleClosedExitCode);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  WindowsTerminal::RestoreModes();
  RemoveUnfinishedFile();
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void WindowsProcess::InstallHandlers() {
  SetUnhandledExceptionFilter(OnUnhandledException);
  // A process started in a new process group begins with Ctrl-C ignored, so that no handler
  // would see it: Ctrl-C raised from outside is the break as well, whoever started the program.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void WindowsProcess::WriteStandardOutput(std::string_view bytes) {
  if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), bytes.size())) return;
  ReportToStandardError("cannot write the report to standard output", GetLastError());
  static_cast<void>(WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size()));
}

void WindowsProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void WindowsProcess::Exit(int code) {
  ReleaseTerminal();
  RemoveUnfinishedFile();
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
