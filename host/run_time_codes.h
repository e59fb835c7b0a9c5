// The run-time error codes that the program reports and exits with. They keep the meanings
// their users know from the original system; every host error is turned into one of them inside
// the host, so the layers above speak nothing else.
#pragma once

#include <cstdint>

namespace host {

using RunTimeCode = std::int16_t;

inline constexpr RunTimeCode kNoError = 0;
inline constexpr RunTimeCode kFileNotFound = 2;
inline constexpr RunTimeCode kPathNotFound = 3;
inline constexpr RunTimeCode kTooManyOpenFiles = 4;
inline constexpr RunTimeCode kFileAccessDenied = 5;
inline constexpr RunTimeCode kInvalidFileHandle = 6;
// Also a write that stored fewer bytes than asked: the disk is full.
inline constexpr RunTimeCode kDiskWriteError = 101;
inline constexpr RunTimeCode kInvalidNumericFormat = 106;
inline constexpr RunTimeCode kDiskWriteProtected = 150;
inline constexpr RunTimeCode kDriveNotReady = 152;
inline constexpr RunTimeCode kDeviceWriteFault = 160;
inline constexpr RunTimeCode kDeviceReadFault = 161;
inline constexpr RunTimeCode kHardwareFailure = 162;

}  // namespace host
