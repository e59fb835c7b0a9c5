// The one translation from host errors (errno values) to the run-time error codes that the
// program reports, which keep the meanings their users know: 2 file not found, 5 access
// denied, 101 disk write error, and so on.
#pragma once

#include <cstdint>

namespace host {

enum class IoDirection : std::uint8_t { kReading, kWriting };

// The run-time error code for `error`. EIO is a read fault (161) or a write fault (160) by
// direction; an error without a code of its own is a hardware failure (162).
[[nodiscard]] std::int16_t RunTimeCodeFor(int error, IoDirection direction);

// The code for a write that stored fewer bytes than asked: the disk is full.
inline constexpr std::int16_t kShortWriteCode = 101;

}  // namespace host
