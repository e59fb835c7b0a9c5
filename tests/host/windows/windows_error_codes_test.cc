// The one table from Windows' error numbers to run-time codes.
#include "host/windows/error_codes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace host {
namespace {

TEST(WindowsErrorCodes, EveryGroupOfTheTable) {
  struct Case {
    std::uint32_t error;
    RunTimeCode code;
  };
  constexpr Case kCases[] = {
      // passed through: the numbers mean what the codes mean
      {2, kFileNotFound},
      {3, kPathNotFound},
      {4, kTooManyOpenFiles},
      {5, kFileAccessDenied},
      {6, kInvalidFileHandle},
      {32, 32},  // sharing violation
      {80, 80},  // the file exists
      {87, 87},  // the parameter is incorrect
      {206, 206},
      {1392, 1392},
      // the critical errors: 150 + (n - 19)
      {19, kDiskWriteProtected},
      {20, 151},
      {21, kDriveNotReady},
      {29, kDeviceWriteFault},
      {30, kDeviceReadFault},
      {31, kHardwareFailure},
      // the disk is full
      {112, kDiskWriteError},
      {39, kDiskWriteError},
      // the edges around the groups
      {18, 18},
      {33, 33},
      {111, 111},
      {113, 113},
      // a failure without a number, and numbers past the code's range, never read as success
      {0, kHardwareFailure},
      {0x80070005u, 0x105},
      {0x10000u, 0x100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(RunTimeCodeFor(c.error), c.code);
  }
}

}  // namespace
}  // namespace host
