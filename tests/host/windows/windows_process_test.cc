// The ends of the process on a real console, a windowless one of the test's own, that wine
// cannot bring about itself: each in a child process of the test that holds the console in raw
// mode and a result file half written, the console's window closed and a crash. Every end gives
// the console its modes back and leaves no half-written file.
#include "host/windows/process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "host/windows/file_system.h"
#include "host/windows/signals.h"
#include "host/windows/terminal.h"
#include "tests/support/windows/test_console.h"

namespace host {
namespace {

using windows_test::ConsoleHandles;
using windows_test::InputModeOf;
using windows_test::kUsersInputMode;

// The ends that wine cannot bring about itself, each in a child process of the test that holds
// the console in the program's modes and a result file half written: the console's window
// closed, as the system reports it to the control handler, and a crash on a thread of the
// program's, which reaches the crash filter.
class WindowsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(console.input, INVALID_HANDLE_VALUE);
    FlushConsoleInputBuffer(console.input);
    ASSERT_TRUE(SetConsoleMode(console.input, kUsersInputMode));
    static_cast<void>(terminal.TakeBreak());
    // The same in the parent and in the child that the death test starts.
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ =
        std::wstring(temporary) + L"vigenere-ends-" + std::wstring(test.begin(), test.end());
    CreateDirectoryW(directory_.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryW(directory_.c_str()));
    // The child starts in the directory its parent just emptied.
    if (!::testing::internal::InDeathTestChild()) RemoveFiles();
  }
  void TearDown() override {
    RemoveFiles();
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    SetCurrentDirectoryW(temporary);
    RemoveDirectoryW(directory_.c_str());
  }

  void RemoveFiles() {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((directory_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      DeleteFileW((directory_ + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  // In the child: the program's modes, and a result file half written.
  void TakeConsoleAndStartAFile() {
    if (terminal.Open() || terminal.EnterRawMode()) std::abort();
    process.InstallSignalHandlers();
    char name[kPathCapacity];
    const OpenResult created =
        file_system.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, name);
    const std::uint8_t bytes[] = {'H', 'A', 'L', 'F'};
    if (created.code != kNoError || file_system.Write(created.handle, bytes).count != 4)
      std::abort();
  }

  // In the parent, after the child's end.
  void ExpectModesBackAndNoFileLeft() {
    EXPECT_EQ(InputModeOf(console) & ~ENABLE_EXTENDED_FLAGS,
              kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L".v_key.txt.*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a half-written file is left";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }

  ConsoleHandles console;
  WindowsTerminal terminal;
  WindowsProcess process{terminal};
  WindowsFileSystem file_system;
  std::wstring directory_;
};

TEST_F(WindowsProcessTest, ClosingTheWindowEndsWith129WithTheModesBackAndNoHalfWrittenFile) {
  EXPECT_EXIT(
      {
        TakeConsoleAndStartAFile();
        OnConsoleControl(CTRL_CLOSE_EVENT);
      },
      ::testing::ExitedWithCode(129), "");
  ExpectModesBackAndNoFileLeft();
  for (DWORD event : {DWORD{CTRL_LOGOFF_EVENT}, DWORD{CTRL_SHUTDOWN_EVENT}}) {
    EXPECT_EXIT(
        {
          TakeConsoleAndStartAFile();
          OnConsoleControl(event);
        },
        ::testing::ExitedWithCode(129), "");
  }
  ExpectModesBackAndNoFileLeft();
}

TEST_F(WindowsProcessTest, ACrashEndsWithItsCodeWithTheModesBackAndNoHalfWrittenFile) {
  EXPECT_EXIT(
      {
        TakeConsoleAndStartAFile();
        // A thread of its own, so that nothing of the test catches the fault first.
        std::thread([] { *static_cast<volatile int*>(nullptr) = 1; }).join();
      },
      ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
  ExpectModesBackAndNoFileLeft();
}

}  // namespace
}  // namespace host
