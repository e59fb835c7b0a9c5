// BrowserFileSystem: the text files on a web page. The current directory is in the page's
// memory, filled from the browser's storage for the page's origin before the program starts;
// every call is the POSIX file system's, and after each rename and removal the whole directory
// is written to the storage, the call answering only when that write has finished. A storage
// that refuses the write (its quota) is a full disk, 101, and the directory in memory goes back
// to what the storage holds, so the old file is there whole.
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
  // Memory has no disk behind it: the storage is written after the rename instead.
  [[nodiscard]] RunTimeCode Sync(FileHandle file) override;
  [[nodiscard]] RunTimeCode Close(FileHandle file, IoDirection direction) override;
  // The rename, then the directory saved to the storage.
  [[nodiscard]] RunTimeCode Rename(const char* from, const char* to) override;
  // The removal, then the directory saved to the storage.
  [[nodiscard]] RunTimeCode Remove(const char* path) override;

 private:
  PosixFileSystem files_;
};

}  // namespace host
