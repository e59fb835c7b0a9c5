#include "host/posix/system_call.h"

#include <unistd.h>

#include <cstddef>

namespace host {

int WriteWhole(int file, std::string_view bytes) noexcept {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = RetryInterrupted(
        [&] { return ::write(file, bytes.data() + written, bytes.size() - written); });
    if (count < 0) return errno;
    // A write that takes no byte and reports no error would only do the same again.
    if (count == 0) return EIO;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace host
