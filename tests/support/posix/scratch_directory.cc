/*
 * Creates a uniquely named directory on construction and deletes the whole tree on destruction; an
 * empty path_ records that creation failed.
 */
#include "tests/support/posix/scratch_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace posix_test {

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vigenere-test-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern holds the real name only after success.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "making a scratch directory " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code overload reports failure without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

}  // namespace posix_test
