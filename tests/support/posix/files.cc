/*
 * Wraps file and system calls for tests and tells of failure by the return value.
 */
#include "tests/support/posix/files.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace posix_test {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

std::set<std::string> NamesIn(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  // The error_code overloads keep a directory that cannot be read from throwing; the loop just
  // ends.
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    names.insert(entry->path().filename().string());
  }
  return names;
}

unsigned PermissionsOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  // Drops the file type bits: a regular file's 0100644 gives 0644.
  return status.st_mode & 07777;
}

mode_t CurrentUmask() {
  // The umask can be read only by setting it, so for a moment 022 holds for the whole process,
  // other threads included.
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace posix_test
