// WindowsFileSystem: the file services of the text files on a Windows file system. Reading
// opens only disk files, shares them with other readers and never blocks; a result file is
// written under a temporary name beside its final name and moved over it, so the name always
// holds a whole file. Every Windows error becomes a run-time code here. The program's names are
// code page 866 bytes, turned into the characters they show; `\` and `/` both separate.
#pragma once

#include <windows.h>

#include "host/file_system.h"
#include "host/windows/system_call.h"

namespace host {

// What the current user may do with a key file: read it, write it, and delete or replace it
// (replacing a file needs DELETE on it), as a file of mode 0600 allows its owner on POSIX.
inline constexpr DWORD kOwnerOnlyAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;

// The security descriptor of a key file: a DACL whose one entry lets the current user alone at
// the file (kOwnerOnlyAccess), protected, so that nothing is inherited from the directory.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() = default;
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // False, with the error left for GetLastError, when the user or the descriptor is not to be
  // had.
  [[nodiscard]] bool Build();

  [[nodiscard]] SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  // A TOKEN_USER with its SID (at most 68 bytes), and an ACL with one entry for it.
  alignas(8) unsigned char user_[128] = {};
  alignas(8) unsigned char acl_[256] = {};
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

class WindowsFileSystem final : public FileSystem {
 public:
  WindowsFileSystem() : calls_(RealSystemCalls()) {}
  explicit WindowsFileSystem(const SystemCalls& calls) : calls_(calls) {}

  // Read-only, shared with readers only, for an existing file; a directory, pipe or device of
  // that name is refused with code 5.
  [[nodiscard]] OpenResult OpenForReading(const char* path) override;

  // Creates ".<name>.XXXXXX" (a random suffix, another one while the name is taken) beside
  // `path`, as a new file. For kOwnerOnly its security descriptor holds the current user alone,
  // protected from the directory's inherited entries; kEveryone takes the directory's defaults.
  // The name is recorded for RemoveUnfinishedFile until Rename or Remove of it.
  [[nodiscard]] OpenResult CreateTemporary(const char* path, FilePermissions permissions,
                                           char (&temporary_path)[kPathCapacity]) override;

  [[nodiscard]] TransferResult Read(FileHandle file, std::span<std::uint8_t> into) override;
  [[nodiscard]] TransferResult Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] RunTimeCode Sync(FileHandle file) override;
  [[nodiscard]] RunTimeCode Close(FileHandle file, IoDirection direction) override;
  // MoveFileExW with replace and write-through.
  [[nodiscard]] RunTimeCode Rename(const char* from, const char* to) override;
  [[nodiscard]] RunTimeCode Remove(const char* path) override;

 private:
  const SystemCalls& calls_;
};

// Removes the temporary file that CreateTemporary made and no Rename or Remove has dealt with
// yet, if there is one, even while it is still open. The control handler's thread, the crash
// filter and every end of the process call it, so that no half-written file stays behind.
void RemoveUnfinishedFile() noexcept;

}  // namespace host
