/*
 * Binds the table of system calls to the real ones and builds the whole write on top of it.
 * WriteWhole reaches the system only through the table it is given, so its loop runs the same over
 * a substitute.
 */
#include "host/posix/system_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace host {
namespace {

// Lambdas without captures convert to the table's plain function pointers; open and fcntl are
// variadic, so their own addresses would not fit these types.
constexpr SystemCalls kRealSystemCalls{
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .fstat = [](int file, struct stat* status) { return ::fstat(file, status); },
    .lstat = [](const char* path, struct stat* status) { return ::lstat(path, status); },
    .fcntl_get_flags = [](int file) { return ::fcntl(file, F_GETFL); },
    .fcntl_set_flags = [](int file, int flags) { return ::fcntl(file, F_SETFL, flags); },
    .read = [](int file, void* into, size_t count) { return ::read(file, into, count); },
    .write = [](int file, const void* bytes, size_t count) { return ::write(file, bytes, count); },
    .fsync = [](int file) { return ::fsync(file); },
    .close = [](int file) { return ::close(file); },
    .rename = [](const char* from, const char* to) { return ::rename(from, to); },
    .unlink = [](const char* path) { return ::unlink(path); },
};

}  // namespace

const SystemCalls& RealSystemCalls() noexcept { return kRealSystemCalls; }

int WriteWhole(int file, std::string_view bytes, const SystemCalls& calls) noexcept {
  std::size_t written = 0;
  // Empty `bytes` gives 0 without any call.
  while (written < bytes.size()) {
    const ssize_t count = RetryInterrupted(
        [&] { return calls.write(file, bytes.data() + written, bytes.size() - written); });
    // Bytes taken by earlier rounds stay written, and the caller is not told how many.
    if (count < 0) return errno;
    // A write that takes no byte and reports no error would only do the same again.
    if (count == 0) return EIO;
    // With 10 bytes and a write that takes 4, the next round starts at offset 4 and asks for 6.
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace host
