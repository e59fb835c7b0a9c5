// The one table from errno values to run-time codes.
#include "host/posix/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace host {
namespace {

TEST(PosixErrorCodesTest, EveryGroupOfTheTable) {
  struct Case {
    int error;
    const char* name;
    RunTimeCode code;
  };
  constexpr Case kCases[] = {
      // file not found
      {ENOENT, "ENOENT", kFileNotFound},
      // path not found
      {ENOTDIR, "ENOTDIR", kPathNotFound},
      {ENAMETOOLONG, "ENAMETOOLONG", kPathNotFound},
      {ELOOP, "ELOOP", kPathNotFound},
      // too many open files
      {EMFILE, "EMFILE", kTooManyOpenFiles},
      {ENFILE, "ENFILE", kTooManyOpenFiles},
      // access denied
      {EACCES, "EACCES", kFileAccessDenied},
      {EPERM, "EPERM", kFileAccessDenied},
      {EISDIR, "EISDIR", kFileAccessDenied},
      {ETXTBSY, "ETXTBSY", kFileAccessDenied},
      {EEXIST, "EEXIST", kFileAccessDenied},
      {EBUSY, "EBUSY", kFileAccessDenied},
      // invalid handle
      {EBADF, "EBADF", kInvalidFileHandle},
      // disk full
      {ENOSPC, "ENOSPC", kDiskWriteError},
      {EDQUOT, "EDQUOT", kDiskWriteError},
      {EFBIG, "EFBIG", kDiskWriteError},
      // write-protected
      {EROFS, "EROFS", kDiskWriteProtected},
      // drive not ready
      {ENXIO, "ENXIO", kDriveNotReady},
      {ENODEV, "ENODEV", kDriveNotReady},
#if VIGENERE_HAVE_ENOMEDIUM
      {ENOMEDIUM, "ENOMEDIUM", kDriveNotReady},
#endif
      // anything else is a hardware failure
      {EXDEV, "EXDEV", kHardwareFailure},
      {EINVAL, "EINVAL", kHardwareFailure},
      {ENOMEM, "ENOMEM", kHardwareFailure},
      {EAGAIN, "EAGAIN", kHardwareFailure},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunTimeCodeFor(c.error, IoDirection::kReading), c.code);
    EXPECT_EQ(RunTimeCodeFor(c.error, IoDirection::kWriting), c.code);
  }
}

// Windows tells a read fault from a write fault itself; POSIX's EIO does not.
TEST(PosixErrorCodesTest, DeviceFaultDependsOnDirection) {
  EXPECT_EQ(RunTimeCodeFor(EIO, IoDirection::kWriting), kDeviceWriteFault);
  EXPECT_EQ(RunTimeCodeFor(EIO, IoDirection::kReading), kDeviceReadFault);
}

}  // namespace
}  // namespace host
