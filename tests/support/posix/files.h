// Small file helpers for the tests: a file's bytes, the names in a directory, a file's
// permission bits and the process's umask, each read straight from the system so that a test
// checks what the program left behind and not what it believes it did.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace posix_test {

// The file's bytes, or nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> ReadFile(const std::string& path);
// Replaces the file's bytes (creating it under the umask); false when that failed.
bool WriteFile(const std::string& path, std::string_view bytes);

// Whether anything of that name is there, a dangling link included.
[[nodiscard]] bool Exists(const std::string& path);
// The names in `directory` (without "." and ".."), in order; empty when it cannot be read.
[[nodiscard]] std::set<std::string> NamesIn(const std::string& directory);
// The permission bits (07777) of the file `path` names, following links; 0 when it is not there.
[[nodiscard]] unsigned PermissionsOf(const std::string& path);
// The process's umask, left as it was.
[[nodiscard]] mode_t CurrentUmask();

}  // namespace posix_test
