#include "host/error_codes.h"

#include <cerrno>

namespace host {

std::int16_t RunTimeCodeFor(int error, IoDirection direction) {
  switch (error) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return 5;  // file access denied
    case EBADF:
      return 6;  // invalid file handle
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWriteCode;  // disk write error: the disk is full
    case EROFS:
      return 150;  // disk is write-protected
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;  // drive not ready
    case EIO:
      return direction == IoDirection::kWriting ? 160 : 161;  // device write or read fault
    default:
      return 162;  // hardware failure
  }
}

}  // namespace host
