// PosixFileSystem: the file services of the text files on a POSIX file system. Reading opens
// only regular files and never blocks; a result file is written under a temporary name beside
// its final name and renamed over it, so the name always holds a whole file, and the directory
// is flushed after the rename. Every open is O_CLOEXEC and O_NOCTTY (a device of that name never
// becomes the controlling terminal). Every call repeats itself when a signal interrupts it
// (EINTR), and every errno becomes a run-time code here.
#pragma once

#include "host/file_system.h"
#include "host/posix/system_call.h"

namespace host {

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() : calls_(RealSystemCalls()) {}
  explicit PosixFileSystem(const SystemCalls& calls) : calls_(calls) {}

  // Opens read-only and non-blocking (a FIFO would otherwise wait for a writer), refuses
  // anything but a regular file (code 5), then makes the
  // file blocking again.
  [[nodiscard]] OpenResult OpenForReading(const char* path) override;

  // Creates ".<name>.XXXXXX" (a random suffix, another one while the name is taken) in the
  // directory of `path`, exclusively and without following a symbolic link, with mode 0600
  // for kOwnerOnly and 0666 for kEveryone, both less the umask. The name is recorded for
  // RemoveUnfinishedFile until Rename or Remove of it.
  [[nodiscard]] OpenResult CreateTemporary(const char* path, FilePermissions permissions,
                                           char (&temporary_path)[kPathCapacity]) override;

  [[nodiscard]] TransferResult Read(FileHandle file, std::span<std::uint8_t> into) override;
  [[nodiscard]] TransferResult Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] RunTimeCode Sync(FileHandle file) override;
  // The handle is released even when the close reports an error; an interrupted close is not
  // repeated, because the handle is already gone and its number may belong to another file.
  [[nodiscard]] RunTimeCode Close(FileHandle file, IoDirection direction) override;
  // Renames the temporary file over its name and flushes the directory that holds the name
  // (fsync once), so that the new name survives a power cut too. The directory is opened
  // before the rename: once the rename has succeeded the replacement is done, and nothing
  // after it is the write's failure. A directory that cannot be opened (one that can be
  // written and searched but not read) or flushed is not flushed, like one whose file system
  // cannot flush directories at all.
  [[nodiscard]] RunTimeCode Rename(const char* from, const char* to) override;
  [[nodiscard]] RunTimeCode Remove(const char* path) override;

 private:
  // The directory of `path` opened read-only for its flush, or a negative number where it
  // cannot be.
  [[nodiscard]] int OpenDirectoryOf(const char* path);

  const SystemCalls& calls_;
};

// Removes the temporary file that CreateTemporary made and no Rename or Remove has dealt with
// yet, if there is one. Async-signal-safe: the signal handlers and every end of the process
// call it, so that no half-written file stays behind.
void RemoveUnfinishedFile() noexcept;

}  // namespace host
