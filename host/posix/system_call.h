// The two ways host/posix/ makes its system calls: every call is repeated while a signal
// interrupts it (EINTR is never a failure here), and a write that must arrive whole is finished
// across short writes.
#pragma once

#include <cerrno>
#include <string_view>

namespace host {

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
[[nodiscard]] int WriteWhole(int file, std::string_view bytes) noexcept;

}  // namespace host
