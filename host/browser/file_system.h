// BrowserFileSystem: the text files on a web page. The current directory is in the page's
// memory, filled from the browser's storage for the page's origin before the program starts;
// every call is the POSIX file system's, and after each rename the file renamed over, and after
// each removal the removal, is written to the storage, the call answering only when that write
// has finished. A storage that refuses the write (its quota) is a full disk, 101, and the file in
// memory goes back to what the storage holds, so the old file is there whole.
#pragma once

#include "host/file_system.h"
#include "host/posix/file_system.h"

namespace host {

class BrowserFileSystem final : public FileSystem {
 public:
  [[nodiscard]] OpenResult OpenForReading(const char* path) override;
  [[nodiscard]] OpenResult CreateTemporary(const char* path, FilePermissions permissions,
                                           char (&temporary_path)[kPathCapacity]) override;
  [[nodiscard]] TransferResult Read(FileHandle file, std::span<std::uint8_t> into) override;
  [[nodiscard]] TransferResult Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  // Forwarded to the POSIX file system, which syncs the file in memory (nothing for it to do);
  // the file reaches the storage after the rename instead.
  [[nodiscard]] RunTimeCode Sync(FileHandle file) override;
  [[nodiscard]] RunTimeCode Close(FileHandle file, IoDirection direction) override;
  // The rename, then the file it put at `to` written to the storage.
  [[nodiscard]] RunTimeCode Rename(const char* from, const char* to) override;
  // The removal, then the removal written to the storage.
  [[nodiscard]] RunTimeCode Remove(const char* path) override;

 private:
  PosixFileSystem files_;
};

}  // namespace host
