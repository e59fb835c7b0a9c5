// BrowserFileSystem: the text files on a web page, served from the page's store (FileStore) and
// nothing else. The page has one directory, the store's: a name is a file of the store, and a
// path with a directory in it names none. A file opened for reading is a copy of the bytes the
// store holds at the open, so a change made meanwhile (by the files panel, by another tab) is
// what the next open reads. A temporary file is a buffer of the program's own, never in the
// storage; the rename that puts it in place is one put of the store, which the call waits for,
// and a removal one removal. A store that refuses the put keeps the old file, and the rename
// answers with the code of the refusal (a full storage is a full disk, 101); the temporary is
// then still there for the caller to remove. Owner-only means nothing here: the browser keeps an
// origin's storage to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/browser/file_store.h"
#include "host/file_system.h"

namespace host {

class BrowserFileSystem final : public FileSystem {
 public:
  explicit BrowserFileSystem(FileStore& store) : store_(store) {}
  BrowserFileSystem(const BrowserFileSystem&) = delete;
  BrowserFileSystem& operator=(const BrowserFileSystem&) = delete;

  // A name the store does not hold is not found (2).
  [[nodiscard]] OpenResult OpenForReading(const char* path) override;
  // ".<name>.XXXXXX", a name that neither the store nor another temporary has.
  [[nodiscard]] OpenResult CreateTemporary(const char* path, FilePermissions permissions,
                                           char (&temporary_path)[kPathCapacity]) override;
  [[nodiscard]] TransferResult Read(FileHandle file, std::span<std::uint8_t> into) override;
  [[nodiscard]] TransferResult Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  // The store makes its changes durable itself: nothing to flush.
  [[nodiscard]] RunTimeCode Sync(FileHandle file) override;
  // A reading copy is dropped; a temporary stays, whole, until it is renamed or removed.
  [[nodiscard]] RunTimeCode Close(FileHandle file, IoDirection direction) override;
  // `from` must be a temporary of this file system (else 2): its bytes are put as `to` in one
  // store, and only once the store holds them is the temporary gone.
  [[nodiscard]] RunTimeCode Rename(const char* from, const char* to) override;
  // A temporary is dropped; any other name is removed from the store.
  [[nodiscard]] RunTimeCode Remove(const char* path) override;

 private:
  struct OpenFile {
    FileHandle handle = kNoFile;
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;
    bool writing = false;
    // A temporary's name, and whether its handle is still open.
    std::string temporary_path;
    bool open = true;
  };

  [[nodiscard]] OpenFile* Find(FileHandle file);
  [[nodiscard]] OpenFile* Open(FileHandle file, bool writing);
  [[nodiscard]] OpenFile* FindTemporary(const char* path);
  [[nodiscard]] bool NameTaken(const char* path);
  void Drop(const OpenFile* file);

  FileStore& store_;
  // The program has a file or two open at a time: a list is all it needs.
  std::vector<OpenFile> files_;
  FileHandle next_handle_ = 3;
  // Advanced for each temporary name tried, so that each is new.
  std::uint64_t name_state_ = 0;
  // Where the bytes of a file looked up but not opened go.
  std::vector<std::uint8_t> scratch_;
};

}  // namespace host
