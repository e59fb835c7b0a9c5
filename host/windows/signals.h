// The program's signals on Windows, all in one place, as host/posix/signals.h holds POSIX's: the
// console's control handler and the crash filter, and the break flag that the control handler
// raises for the key wait. What an end gives back first (the console's modes, the unfinished
// result file) is the process's to say, so that nothing here knows the console or the files.
//
//   CTRL_C_EVENT, CTRL_BREAK_EVENT    the break flag, and a waiting key read woken
//   CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
//                                     released (the modes given back, the unfinished result
//                                     file removed), exit 129 as after a hang-up
//   an unhandled exception            released, then the end with the exception's code
#pragma once

#include <windows.h>

namespace host {

// What an end does before the process goes: gives the console its modes back and removes the
// unfinished result file. Callable from any thread.
using ReleaseAtEnd = void (*)() noexcept;

// The crash filter and the control handler, each end calling `release` first.
void InstallEndHandlers(ReleaseAtEnd release);

// The console's control handler. Runs on a thread of its own. Declared here for the tests
// alone: wine cannot raise Ctrl-Break or close a windowless console, so they call it.
BOOL WINAPI OnConsoleControl(DWORD event);

// The event that wakes a waiting key read when the break is raised, made once; false, with the
// error left for GetLastError, when it cannot be made.
[[nodiscard]] bool MakeBreakEvent();
[[nodiscard]] HANDLE BreakEvent();

// The break flag stays raised until it is taken.
[[nodiscard]] bool BreakPending();
[[nodiscard]] bool TakeBreak();

}  // namespace host
