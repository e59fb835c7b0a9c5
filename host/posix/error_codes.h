// The one translation from POSIX errors (errno values) to the run-time error codes that the
// program reports, which keep the meanings their users know: 2 file not found, 5 access
// denied, 101 disk write error, and so on. No errno value leaves host/posix/.
#pragma once

#include "host/file_system.h"
#include "host/run_time_codes.h"

namespace host {

// The run-time error code for `error`. EIO is a read fault (161) or a write fault (160) by
// direction; an error without a code of its own is a hardware failure (162).
[[nodiscard]] RunTimeCode RunTimeCodeFor(int error, IoDirection direction);

}  // namespace host
