#include "host/windows/signals.h"

#include <atomic>

namespace host {
namespace {

// The exit code of a console that went away, as of a hang-up on POSIX.
constexpr UINT kConsoleClosedExitCode = 129;

std::atomic<ReleaseAtEnd> g_release{nullptr};
std::atomic<bool> g_break{false};
std::atomic<HANDLE> g_break_event{nullptr};

void Release() noexcept {
  if (const ReleaseAtEnd release = g_release.load(); release != nullptr) release();
}

// Sets the break flag and wakes a key read that waits: Ctrl-Break, or Ctrl-C raised from
// outside. Callable from any thread.
void RaiseBreak() noexcept {
  g_break.store(true);
  if (const HANDLE event = g_break_event.load(); event != nullptr) SetEvent(event);
}

// The crash filter.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  Release();
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RaiseBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process a few seconds after this event whatever the handler does;
      // these steps take milliseconds.
      Release();
      TerminateProcess(GetCurrentProcess(), kConsoleClosedExitCode);
      return TRUE;
    default:
      return FALSE;
  }
}

void InstallEndHandlers(ReleaseAtEnd release) {
  g_release.store(release);
  SetUnhandledExceptionFilter(OnUnhandledException);
  // A process started in a new process group begins with Ctrl-C ignored, so that no handler
  // would see it: Ctrl-C raised from outside is the break as well, whoever started the program.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool MakeBreakEvent() {
  if (g_break_event.load() != nullptr) return true;
  // Auto-reset: each raise wakes one wait, and the key read looks at the flag after every wake.
  const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) return false;
  g_break_event.store(event);
  return true;
}

HANDLE BreakEvent() { return g_break_event.load(); }

bool BreakPending() { return g_break.load(); }
bool TakeBreak() { return g_break.exchange(false); }

}  // namespace host
