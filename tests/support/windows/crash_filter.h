// The crash filter of every test program on Windows. Left to itself, a crash may end in the
// debugger's dump and an exit code of 0 under wine, so that a crashed test would pass; the
// filter ends the process at once with a code no test exits with.
#pragma once

#include <windows.h>

namespace windows_test {

inline constexpr UINT kCrashedTestExitCode = 222;

inline LONG WINAPI EndCrashedTest(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), kCrashedTestExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

inline void InstallCrashFilter() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(EndCrashedTest);
}

}  // namespace windows_test
