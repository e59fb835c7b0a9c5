#include "host/browser/page_file_store.h"

#include <emscripten.h>

#include "host/browser/page_waits.h"

namespace host {
namespace {

// clang-format off
// The size of the file `name` as the page holds it, or -1 for no such file.
EM_JS(int, vigenere_files_size, (const char* name), {
  return Module.vigenereFileSize(UTF8ToString(name));
});
// Copies the bytes of `name` (as many as vigenere_files_size answered) to `into`.
EM_JS(void, vigenere_files_copy, (const char* name, std::uint8_t* into), {
  Module.vigenereFileCopy(UTF8ToString(name), into);
});
// clang-format on

}  // namespace

bool PageFileStore::Find(const char* name, std::vector<std::uint8_t>& bytes) {
  const int size = vigenere_files_size(name);
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  // Nothing else runs on the page between the two calls: the copy is of the size just given.
  if (size > 0) vigenere_files_copy(name, bytes.data());
  return true;
}

StoreAnswer PageFileStore::Put(const char* name, std::span<const std::uint8_t> bytes) {
  return static_cast<StoreAnswer>(page::PutFile(name, bytes));
}

StoreAnswer PageFileStore::Remove(const char* name) {
  return static_cast<StoreAnswer>(page::RemoveFile(name));
}

}  // namespace host
