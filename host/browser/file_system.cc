#include "host/browser/file_system.h"

#include <emscripten.h>

namespace host {
namespace {

// Writes the current directory to the page's storage and waits until the write has finished:
// 0, or the run-time code of its failure (the page's glue has put the directory in memory back
// to what the storage holds by then).
EM_ASYNC_JS(int, vigenere_save_directory, (), { return await Module.vigenereSaveDirectory(); });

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
  if (const RunTimeCode code = files_.Rename(from, to); code != kNoError) return code;
  return static_cast<RunTimeCode>(vigenere_save_directory());
}

RunTimeCode BrowserFileSystem::Remove(const char* path) {
  if (const RunTimeCode code = files_.Remove(path); code != kNoError) return code;
  return static_cast<RunTimeCode>(vigenere_save_directory());
}

}  // namespace host
