/*
 * Ties the process's ends and its standard streams to the console and the file system. One release
 * routine is both handed to the end handlers and run by Exit, so either way the same things are
 * given back.
 */
#include "host/windows/process.h"

#include "host/windows/file_system.h"
#include "host/windows/signals.h"
#include "host/windows/system_call.h"

namespace host {
namespace {

// What every end gives back before the process goes. Callable from any thread.
void ReleaseAtTheEnd() noexcept {
  WindowsTerminal::RestoreModes();
  // Comes second because it can sleep through 200 tries for the lock; the console modes are
  // already back by then.
  RemoveUnfinishedFile();
}

}  // namespace

void WindowsProcess::InstallSignalHandlers() { InstallEndHandlers(&ReleaseAtTheEnd); }

SystemError WindowsProcess::WriteToStandardOutput(std::string_view bytes) {
  return WriteWhole(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

bool WindowsProcess::WriteToStandardError(std::string_view bytes) {
  return WriteWhole(GetStdHandle(STD_ERROR_HANDLE), bytes) == 0;
}

void WindowsProcess::AppendErrorWords(SystemError error, MessageLine& line) {
  char words[256] = "";
  // Inserts stay unexpanded, since no arguments are passed for them. A failure returns 0, which
  // leaves the number alone to report.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, words, sizeof words, nullptr);
  // The system's words end with a line end and often a full stop of their own.
  while (length > 0 && (words[length - 1] == '\r' || words[length - 1] == '\n' ||
                        words[length - 1] == ' ' || words[length - 1] == '.')) {
    // "Access is denied.\r\n" ends as "Access is denied (error 5)".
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

void WindowsProcess::ReportNoMemoryForScreen() {
  static_cast<void>(WriteMessage("not enough memory for the screen", ERROR_NOT_ENOUGH_MEMORY));
}

void WindowsProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void WindowsProcess::Exit(int code) {
  // Must come first: ExitProcess does not return or unwind the stack.
  ReleaseAtTheEnd();
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace host
