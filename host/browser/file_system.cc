#include "host/browser/file_system.h"

#include <emscripten.h>
#include <unistd.h>

#include "host/browser/page_call.h"

namespace host {
namespace {

// Writes the file at `path` (or its removal) to the page's storage and waits until the write
// has finished: 0, or the run-time code of its failure (the page's glue has put the file in
// memory back to what the storage holds by then).
VIGENERE_AWAITING_JS(int, vigenere_store_file, (const char* path),
                     { return await Module.vigenereStoreFile(UTF8ToString(path)); });
VIGENERE_AWAITING_JS(int, vigenere_store_removal, (const char* path),
                     { return await Module.vigenereStoreRemoval(UTF8ToString(path)); });
// Puts the file at `path` in memory back to what the storage holds.
EM_JS(void, vigenere_restore_file, (const char* path),
      { Module.vigenereRestoreFile(UTF8ToString(path)); });

}  // namespace

OpenResult BrowserFileSystem::OpenForReading(const char* path) {
  return files_.OpenForReading(path);
}

OpenResult BrowserFileSystem::CreateTemporary(const char* path, FilePermissions permissions,
                                              char (&temporary_path)[kPathCapacity]) {
  return files_.CreateTemporary(path, permissions, temporary_path);
}

TransferResult BrowserFileSystem::Read(FileHandle file, std::span<std::uint8_t> into) {
  return files_.Read(file, into);
}

TransferResult BrowserFileSystem::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  return files_.Write(file, bytes);
}

RunTimeCode BrowserFileSystem::Sync(FileHandle file) { return files_.Sync(file); }

RunTimeCode BrowserFileSystem::Close(FileHandle file, IoDirection direction) {
  return files_.Close(file, direction);
}

RunTimeCode BrowserFileSystem::Rename(const char* from, const char* to) {
  // The toolchain's in-memory file system keeps the file a rename replaces in its table of
  // names, where a lookup finds it again once the new one is removed: the old file is removed
  // first, so that a name is only ever one file. Nothing else runs on the page between the two
  // calls, so no one sees the name missing; a rename that fails puts the old file back. A name
  // that cannot be removed (a directory, say) is left to the rename, which refuses it in turn;
  // whatever the rename then does, a file it put in place is stored.
  const bool old_file_removed = ::unlink(to) == 0;
  if (const RunTimeCode code = files_.Rename(from, to); code != kNoError) {
    if (old_file_removed) vigenere_restore_file(to);
    return code;
  }
  return static_cast<RunTimeCode>(vigenere_store_file(to));
}

RunTimeCode BrowserFileSystem::Remove(const char* path) {
  if (const RunTimeCode code = files_.Remove(path); code != kNoError) return code;
  return static_cast<RunTimeCode>(vigenere_store_removal(path));
}

}  // namespace host
