#include "host/windows/error_codes.h"

namespace host {
namespace {

constexpr std::uint32_t kFirstCriticalError = 19;  // the disk is write-protected
constexpr std::uint32_t kLastCriticalError = 31;   // general failure
constexpr std::uint32_t kHandleDiskFull = 39;
constexpr std::uint32_t kDiskFull = 112;

}  // namespace

RunTimeCode RunTimeCodeFor(std::uint32_t error) {
  if (error == 0) return kHardwareFailure;
  if (error >= kFirstCriticalError && error <= kLastCriticalError) {
    return static_cast<RunTimeCode>(kDiskWriteProtected + (error - kFirstCriticalError));
  }
  if (error == kDiskFull || error == kHandleDiskFull) return kDiskWriteError;
  if (error <= 0x7FFF) return static_cast<RunTimeCode>(error);
  // Numbers past the code's range keep their low byte, which is what the report shows, and
  // stay nonzero, so the failure is never taken for success.
  return static_cast<RunTimeCode>(0x100 | (error & 0xFF));
}

}  // namespace host
