/*
 * Serves the program's file calls from memory, with the page's store behind them. Opening for
 * reading copies the whole file into an entry of files_, and reads move through that copy. A
 * written file starts in CreateTemporary, gathers its bytes through Write and stays in files_
 * after Close, until Rename puts it into the store in one change or Remove discards it.
 */
#include "host/browser/file_system.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/temporary_name.h"

namespace host {
namespace {

// Why `path` can name no file of the page's one directory, or 0 when it can: nothing at all is
// not found (2); a path through a directory finds none, the page having no other (3); "." and
// ".." are the directory itself, which is no file (5).
RunTimeCode NameCode(const char* path) {
  const std::string_view name(path);
  if (name.empty()) return kFileNotFound;
  if (name.find('/') != std::string_view::npos) return kPathNotFound;
  if (name == "." || name == "..") return kFileAccessDenied;
  return kNoError;
}

// The mix spreads each step of the counter over all 64 bits: names that differ from the first
// character of the suffix.
std::uint64_t NextNameBits(std::uint64_t& state) { return MixedFallbackBits(state, 0, 0); }

}  // namespace

OpenResult BrowserFileSystem::OpenForReading(const char* path) {
  if (const RunTimeCode code = NameCode(path); code != kNoError) return {kNoFile, code};
  OpenFile file;
  if (!store_.Find(path, file.bytes)) return {kNoFile, kFileNotFound};
  file.handle = next_handle_++;
  files_.push_back(std::move(file));
  return {files_.back().handle, kNoError};
}

OpenResult BrowserFileSystem::CreateTemporary(const char* path, FilePermissions,
                                              char (&temporary_path)[kPathCapacity]) {
  // Every failing return below leaves the caller an empty path.
  temporary_path[0] = '\0';
  char candidate[kPathCapacity];
  const TemporaryNameLayout layout = LayOutTemporaryName(path, "/", candidate);
  if (layout.suffix == nullptr) return {kNoFile, layout.code};
  if (const RunTimeCode code = NameCode(path); code != kNoError) return {kNoFile, code};
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    FillTemporarySuffix(NextNameBits(name_state_),
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                        layout.suffix);
    // The suffix is rewritten in place inside candidate, so a taken name just costs one attempt.
    if (NameTaken(candidate)) continue;
    OpenFile file;
    file.handle = next_handle_++;
    file.writing = true;
    file.temporary_path = candidate;
    files_.push_back(std::move(file));
    std::memcpy(temporary_path, candidate, sizeof candidate);
    return {files_.back().handle, kNoError};
  }
  return {kNoFile, kFileAccessDenied};
}

// The offset never passes the size, so the subtraction cannot wrap: 300 bytes read through a
// 128-byte buffer come as 128, 128, 44, then 0 at the end.
TransferResult BrowserFileSystem::Read(FileHandle handle, std::span<std::uint8_t> into) {
  OpenFile* file = Open(handle, false);
  if (file == nullptr) return {0, kInvalidFileHandle};
  const std::size_t count = std::min(into.size(), file->bytes.size() - file->offset);
  std::copy_n(file->bytes.begin() + static_cast<std::ptrdiff_t>(file->offset), count, into.begin());
  file->offset += count;
  return {count, kNoError};
}

TransferResult BrowserFileSystem::Write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  OpenFile* file = Open(handle, true);
  if (file == nullptr) return {0, kInvalidFileHandle};
  file->bytes.insert(file->bytes.end(), bytes.begin(), bytes.end());
  return {bytes.size(), kNoError};
}

// There is nothing to flush, since written bytes reach the store only in Rename; only the handle
// is checked.
RunTimeCode BrowserFileSystem::Sync(FileHandle handle) {
  return Open(handle, true) == nullptr ? kInvalidFileHandle : kNoError;
}

RunTimeCode BrowserFileSystem::Close(FileHandle handle, IoDirection) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->open) return kInvalidFileHandle;
  if (file->writing) {
    // The entry must outlive its handle, because Rename still needs its path and bytes.
    file->open = false;
  } else {
    Drop(file);
  }
  return kNoError;
}

RunTimeCode BrowserFileSystem::Rename(const char* from, const char* to) {
  const OpenFile* temporary = FindTemporary(from);
  if (temporary == nullptr) return kFileNotFound;
  if (const RunTimeCode code = NameCode(to); code != kNoError) return code;
  // The temporary is dropped only after the store has taken the bytes, so after a refusal it can
  // still be renamed again or removed.
  const RunTimeCode code = RunTimeCodeFor(store_.Put(to, temporary->bytes));
  if (code != kNoError) return code;
  // The page ran while the store was made: the temporary is looked up again, not assumed to be
  // where it was.
  Drop(FindTemporary(from));
  return kNoError;
}

RunTimeCode BrowserFileSystem::Remove(const char* path) {
  // Temporaries are not in the store, so they are looked for first and dropped without a storage
  // change.
  if (const OpenFile* temporary = FindTemporary(path); temporary != nullptr) {
    Drop(temporary);
    return kNoError;
  }
  if (const RunTimeCode code = NameCode(path); code != kNoError) return code;
  if (!store_.Find(path, scratch_)) return kFileNotFound;
  return RunTimeCodeFor(store_.Remove(path));
}

// The pointer is good only until files_ next grows or loses an entry.
BrowserFileSystem::OpenFile* BrowserFileSystem::Find(FileHandle handle) {
  for (OpenFile& file : files_) {
    if (file.handle == handle) return &file;
  }
  return nullptr;
}

// A handle used against its direction, such as a write to a file opened for reading, gives null
// just as a closed one does.
BrowserFileSystem::OpenFile* BrowserFileSystem::Open(FileHandle handle, bool writing) {
  OpenFile* file = Find(handle);
  return file != nullptr && file->open && file->writing == writing ? file : nullptr;
}

// Closed entries match too, which Rename relies on after Close.
BrowserFileSystem::OpenFile* BrowserFileSystem::FindTemporary(const char* path) {
  for (OpenFile& file : files_) {
    if (file.writing && file.temporary_path == path) return &file;
  }
  return nullptr;
}

void BrowserFileSystem::Drop(const OpenFile* file) {
  if (file == nullptr) return;
  files_.erase(files_.begin() + (file - files_.data()));
}

bool BrowserFileSystem::NameTaken(const char* path) {
  // Both places are checked, as a temporary is unknown to the store until renamed; scratch_ only
  // receives bytes nobody reads.
  return FindTemporary(path) != nullptr || store_.Find(path, scratch_);
}

}  // namespace host
