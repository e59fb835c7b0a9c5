// The one table from errno values to run-time codes.
#include "host/posix/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using host::IoDirection;
using host::RunTimeCodeFor;

TEST(PosixErrorCodes, MapsEveryHostErrorToItsCode) {
  struct Case {
    int error;
    const char* name;
    std::int16_t code;
  };
  const Case cases[] = {
      // file not found
      {ENOENT, "ENOENT", 2},
      // path not found
      {ENOTDIR, "ENOTDIR", 3},
      {ENAMETOOLONG, "ENAMETOOLONG", 3},
      {ELOOP, "ELOOP", 3},
      // too many open files
      {EMFILE, "EMFILE", 4},
      {ENFILE, "ENFILE", 4},
      // access denied
      {EACCES, "EACCES", 5},
      {EPERM, "EPERM", 5},
      {EISDIR, "EISDIR", 5},
      {ETXTBSY, "ETXTBSY", 5},
      {EEXIST, "EEXIST", 5},
      {EBUSY, "EBUSY", 5},
      // invalid handle
      {EBADF, "EBADF", 6},
      // disk full
      {ENOSPC, "ENOSPC", 101},
      {EDQUOT, "EDQUOT", 101},
      {EFBIG, "EFBIG", 101},
      // write-protected
      {EROFS, "EROFS", 150},
      // drive not ready
      {ENXIO, "ENXIO", 152},
      {ENODEV, "ENODEV", 152},
      {ENOMEDIUM, "ENOMEDIUM", 152},
      // anything else is a hardware failure
      {EXDEV, "EXDEV", 162},
      {EINVAL, "EINVAL", 162},
      {ENOMEM, "ENOMEM", 162},
      {EAGAIN, "EAGAIN", 162},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RunTimeCodeFor(row.error, IoDirection::kReading), row.code);
    EXPECT_EQ(RunTimeCodeFor(row.error, IoDirection::kWriting), row.code);
  }
}

TEST(PosixErrorCodes, DeviceFaultDependsOnDirection) {
  EXPECT_EQ(RunTimeCodeFor(EIO, IoDirection::kWriting), 160);
  EXPECT_EQ(RunTimeCodeFor(EIO, IoDirection::kReading), 161);
}

}  // namespace
