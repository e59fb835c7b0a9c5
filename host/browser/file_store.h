// FileStore: the page's store of the program's files as the program's file system sees it: one
// directory of named files, every tab's, that the page keeps in the browser's storage. A file is
// read from the page's copy at once; a put or a removal is one change of the storage, which the
// call waits for, and which the storage either makes whole or refuses, holding what it held.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/browser/error_codes.h"

namespace host {

class FileStore {
 public:
  virtual ~FileStore() = default;

  // Puts the bytes of the file named `name` into `bytes` (replacing what it held) and answers
  // true; false, `bytes` untouched, when the store holds no file of that name.
  [[nodiscard]] virtual bool Find(const char* name, std::vector<std::uint8_t>& bytes) = 0;
  // Stores `bytes` as `name`, a new file or in place of the old one, and waits until the storage
  // holds them.
  [[nodiscard]] virtual StoreAnswer Put(const char* name, std::span<const std::uint8_t> bytes) = 0;
  // Removes `name` from the storage and waits until it is gone.
  [[nodiscard]] virtual StoreAnswer Remove(const char* name) = 0;
};

}  // namespace host
