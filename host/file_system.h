// FileSystem: the few file services the text files need, each a thin wrapper of one system call
// that answers with errno values (0 for success) so that tests can make any call fail on cue.
// The POSIX implementation retries EINTR inside every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

struct OpenResult {
  FileHandle handle = kNoFile;
  int error = 0;
};

struct TransferResult {
  std::size_t count = 0;
  int error = 0;
};

// Who may read a result file: the key is a secret (0600); the ciphertext is not (0666 less the
// umask).
enum class FilePermissions : std::uint8_t { kOwnerOnly, kEveryone };

// Room for a relative or absolute path with its terminating zero.
inline constexpr std::size_t kPathCapacity = 256;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file read-only without ever blocking. A directory, FIFO or device
  // of that name is refused with EACCES (EISDIR for a directory).
  [[nodiscard]] virtual OpenResult OpenForReading(const char* path) = 0;

  // Creates a new, empty file beside `path` under a temporary name that no file has
  // (exclusively), writes that name into `temporary_path` and opens it for writing. Until it is
  // renamed or removed, the name is kept where a signal handler can remove it.
  [[nodiscard]] virtual OpenResult CreateTemporary(const char* path, FilePermissions permissions,
                                                   char (&temporary_path)[kPathCapacity]) = 0;

  [[nodiscard]] virtual TransferResult Read(FileHandle file, std::span<std::uint8_t> into) = 0;
  // One write: the count may be less than asked (a full disk).
  [[nodiscard]] virtual TransferResult Write(FileHandle file,
                                             std::span<const std::uint8_t> bytes) = 0;
  // Flushes the file to the disk once; a failure is final and not retried.
  [[nodiscard]] virtual int Sync(FileHandle file) = 0;
  [[nodiscard]] virtual int Close(FileHandle file) = 0;
  // Replaces `to` by `from` atomically; a symbolic link named `to` is replaced, not followed.
  [[nodiscard]] virtual int Rename(const char* from, const char* to) = 0;
  [[nodiscard]] virtual int Remove(const char* path) = 0;
};

}  // namespace host
