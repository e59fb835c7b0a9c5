// The system calls host/posix/ makes and the two ways it makes them: the calls as a table, so
// that a test can make one of them fail (EINTR, say) or write short a set number of times; every
// call repeated while a signal interrupts it (EINTR is never a failure here); and a write that
// must arrive whole finished across short writes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string_view>

namespace host {

// The system calls of the file system and of the writes that must arrive whole. Each returns
// what the system call returns and leaves its error in errno.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*fstat)(int file, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*fcntl_get_flags)(int file);
  int (*fcntl_set_flags)(int file, int flags);
  ssize_t (*read)(int file, void* into, size_t count);
  ssize_t (*write)(int file, const void* bytes, size_t count);
  int (*fsync)(int file);
  int (*close)(int file);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The real system calls: a table made when the program is loaded, so that a signal handler may
// use it too.
[[nodiscard]] const SystemCalls& RealSystemCalls() noexcept;

// Calls `call` until it returns anything but -1 with errno EINTR, and gives that result; errno
// is then the call's own.
template <typename Call>
auto RetryInterrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// Writes every byte of `bytes` to `file`, across short writes and interruptions. Gives 0 when
// all of them went out, or the errno value of the write that failed (EIO for a write that
// stored nothing without saying why). Async-signal-safe.
[[nodiscard]] int WriteWhole(int file, std::string_view bytes,
                             const SystemCalls& calls = RealSystemCalls()) noexcept;

}  // namespace host
