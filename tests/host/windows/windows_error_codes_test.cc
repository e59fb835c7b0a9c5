// The one table from Windows' error numbers to run-time codes.
#include "host/windows/error_codes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace host {
namespace {

TEST(WindowsErrorCodesTest, EveryGroupOfTheTable) {
  struct Case {
    std::uint32_t error;
    const char* name;
    RunTimeCode code;
  };
  constexpr Case kCases[] = {
      // passed through: the numbers mean what the codes mean
      {2, "ERROR_FILE_NOT_FOUND", kFileNotFound},
      {3, "ERROR_PATH_NOT_FOUND", kPathNotFound},
      {4, "ERROR_TOO_MANY_OPEN_FILES", kTooManyOpenFiles},
      {5, "ERROR_ACCESS_DENIED", kFileAccessDenied},
      {6, "ERROR_INVALID_HANDLE", kInvalidFileHandle},
      {32, "ERROR_SHARING_VIOLATION", 32},
      {80, "ERROR_FILE_EXISTS", 80},
      {87, "ERROR_INVALID_PARAMETER", 87},
      {206, "ERROR_FILENAME_EXCED_RANGE", 206},
      {1392, "ERROR_FILE_CORRUPT", 1392},
      // the critical errors: 150 + (n - 19)
      {19, "ERROR_WRITE_PROTECT", kDiskWriteProtected},
      {20, "ERROR_BAD_UNIT", 151},
      {21, "ERROR_NOT_READY", kDriveNotReady},
      {29, "ERROR_WRITE_FAULT", kDeviceWriteFault},
      {30, "ERROR_READ_FAULT", kDeviceReadFault},
      {31, "ERROR_GEN_FAILURE", kHardwareFailure},
      // the disk is full
      {112, "ERROR_DISK_FULL", kDiskWriteError},
      {39, "ERROR_HANDLE_DISK_FULL", kDiskWriteError},
      // the edges around the groups
      {18, "ERROR_NO_MORE_FILES", 18},
      {33, "ERROR_LOCK_VIOLATION", 33},
      {111, "ERROR_BUFFER_OVERFLOW", 111},
      {113, "ERROR_NO_MORE_SEARCH_HANDLES", 113},
      // a failure without a number, and numbers past the code's range, never read as success
      {0, "no number", kHardwareFailure},
      {0x80070005u, "0x80070005", 0x105},
      {0x10000u, "0x10000", 0x100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunTimeCodeFor(c.error), c.code);
  }
}

}  // namespace
}  // namespace host
