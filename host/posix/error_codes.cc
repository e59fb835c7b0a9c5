/*
 * Maps an errno value to a run-time code in one switch where several values may share a code and
 * only EIO depends on the direction.
 */
#include "host/posix/error_codes.h"

#include <cerrno>

namespace host {

RunTimeCode RunTimeCodeFor(int error, IoDirection direction) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    // CreateTemporary passes this once every name it tried was taken.
    case EEXIST:
    case EBUSY:
      return kFileAccessDenied;
    case EBADF:
      return kInvalidFileHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EROFS:
      return kDiskWriteProtected;
    case ENXIO:
    case ENODEV:
#if VIGENERE_HAVE_ENOMEDIUM
    // Not a POSIX name, so it is compiled in only on request.
    case ENOMEDIUM:
#endif
      return kDriveNotReady;
    case EIO:
      return direction == IoDirection::kWriting ? kDeviceWriteFault : kDeviceReadFault;
    default:
      return kHardwareFailure;
  }
}

}  // namespace host
