// The one translation of a Windows error number into a run-time code. Windows' numbers descend
// from those of the original system and mean the same, so most pass unchanged; the critical
// errors and the full disk are the two groups that take the codes their users know.
#pragma once

#include <cstdint>

#include "host/run_time_codes.h"

namespace host {

// 19-31 (write-protected ... general failure) become 150-162; 112 and 39 (the disk is full)
// become 101; any other number stays itself. A failure that left no number (0) counts as a
// hardware failure, so that no failure ever reads as success.
[[nodiscard]] RunTimeCode RunTimeCodeFor(std::uint32_t error);

}  // namespace host
