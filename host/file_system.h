// FileSystem: the few file services the text files need, each a thin wrapper of one call of
// the platform, answering with the program's run-time codes (0 for success) so that tests can
// make any call fail on cue. An interrupted call is repeated inside; it is never a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/run_time_codes.h"

namespace host {

// A POSIX file descriptor or a Windows handle, whichever the platform has.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

struct OpenResult {
  FileHandle handle = kNoFile;
  RunTimeCode code = kNoError;
};

struct TransferResult {
  std::size_t count = 0;
  RunTimeCode code = kNoError;
};

// Who may read a result file: the key is a secret (its owner only); the ciphertext is not
// (the platform's usual permissions for a new file).
enum class FilePermissions : std::uint8_t { kOwnerOnly, kEveryone };

// Which way a file was used: a device fault is a read fault (161) or a write fault (160).
enum class IoDirection : std::uint8_t { kReading, kWriting };

// Room for a relative or absolute path with its terminating zero.
inline constexpr std::size_t kPathCapacity = 256;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing disk file read-only without ever blocking. A directory, pipe or device
  // of that name is refused with code 5.
  [[nodiscard]] virtual OpenResult OpenForReading(const char* path) = 0;

  // Creates a new, empty file beside `path` under a temporary name that no file has
  // (exclusively), writes that name into `temporary_path` and opens it for writing. Until it is
  // renamed or removed, the name is kept where the process's ends can remove it. A directory
  // named `path` could never be replaced, so it is refused here (code 5), before anything is
  // written; the temporary name's layout is host/temporary_name.h's.
  [[nodiscard]] virtual OpenResult CreateTemporary(const char* path, FilePermissions permissions,
                                                   char (&temporary_path)[kPathCapacity]) = 0;

  [[nodiscard]] virtual TransferResult Read(FileHandle file, std::span<std::uint8_t> into) = 0;
  // One write: the count may be less than asked (a full disk).
  [[nodiscard]] virtual TransferResult Write(FileHandle file,
                                             std::span<const std::uint8_t> bytes) = 0;
  // Flushes the file to the disk once; a failure is final and not retried.
  [[nodiscard]] virtual RunTimeCode Sync(FileHandle file) = 0;
  // The handle is released whatever the answer.
  [[nodiscard]] virtual RunTimeCode Close(FileHandle file, IoDirection direction) = 0;
  // Replaces `to` by `from` atomically, so that `to` holds the whole old file or the whole new
  // one; a symbolic link named `to` is replaced, not followed.
  [[nodiscard]] virtual RunTimeCode Rename(const char* from, const char* to) = 0;
  [[nodiscard]] virtual RunTimeCode Remove(const char* path) = 0;
};

}  // namespace host
