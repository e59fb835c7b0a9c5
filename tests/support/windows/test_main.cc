// The main of the test programs on Windows: GoogleTest's own, after the crash filter.
#include <gmock/gmock.h>

#include "tests/support/windows/crash_filter.h"

int main(int argc, char** argv) {
  windows_test::InstallCrashFilter();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
