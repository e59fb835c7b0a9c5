// The main of the test programs that need a console of their own. A test run by ctest has none
// that works (under wine, without a display, every console call then fails), so the program
// starts itself again on a new console without a window, hands it its standard handles and
// ends with its exit code. Listing the tests needs no console and is answered at once.
#include <gmock/gmock.h>

#include <cwchar>
#include <string>

#include "tests/support/windows/crash_filter.h"

namespace {

bool ConsoleWorks() {
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool works = GetConsoleScreenBufferInfo(output, &info) != 0;
  CloseHandle(output);
  return works;
}

bool Listing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--gtest_list_tests") return true;
  }
  return false;
}

// The same program with the same command line on a new, windowless console; its exit code.
int RunOnOwnConsole() {
  std::wstring command_line = GetCommandLineW();
  // The child must not start itself again when its console fails too.
  SetEnvironmentVariableW(L"VIGENERE_TEST_ON_OWN_CONSOLE", L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process{};
  // Under wine on a loaded machine a start now and then fails with ERROR_INTERNAL_ERROR before
  // the new process has run at all; only that failed start is tried again, twice at most.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &process);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) {
    std::fwprintf(stderr, L"cannot start the test on a console of its own: error %lu\n",
                  GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  windows_test::InstallCrashFilter();
  if (!Listing(argc, argv) && !ConsoleWorks() &&
      GetEnvironmentVariableW(L"VIGENERE_TEST_ON_OWN_CONSOLE", nullptr, 0) == 0) {
    // The console that does not work is let go, so that the child gets one of its own.
    FreeConsole();
    return RunOnOwnConsole();
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
