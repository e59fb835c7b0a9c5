// ScratchDirectory is a fresh directory of a test's own under $TMPDIR (or /tmp), removed with
// everything in it when the object goes. Its name is short, so that paths inside it stay well
// within the program's path capacity.
#pragma once

#include <string>
#include <string_view>

namespace posix_test {

class ScratchDirectory {
 public:
  // On failure the test fails and path() is empty.
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  [[nodiscard]] std::string PathOf(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace posix_test
