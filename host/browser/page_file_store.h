// PageFileStore: the FileStore of the page, the files every tab shares (web/shared_files.js),
// reached through page_glue.js. Its put and its removal give the page its thread back until the
// storage has answered.
#pragma once

#include "host/browser/file_store.h"

namespace host {

class PageFileStore final : public FileStore {
 public:
  [[nodiscard]] bool Find(const char* name, std::vector<std::uint8_t>& bytes) override;
  [[nodiscard]] StoreAnswer Put(const char* name, std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] StoreAnswer Remove(const char* name) override;
};

}  // namespace host
