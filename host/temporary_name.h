// The temporary name a result file is written under before it replaces the old one: ".NAME.XXXXXX"
// in the file's own directory, so that the rename never crosses a file system. The suffix is
// drawn from 64 random bits. Each platform keeps its own source of those bits and its own
// alphabet (Windows' names ignore case, POSIX names do not); what they share is here, free of
// any platform's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/file_system.h"
#include "host/run_time_codes.h"

namespace host {

inline constexpr std::size_t kTemporarySuffixLength = 6;
// Names tried before a creation gives up: more than enough where each suffix is new.
inline constexpr int kTemporaryNameAttempts = 100;

// Where LayOutTemporaryName put the suffix, or why there is no temporary name.
struct TemporaryNameLayout {
  char* suffix = nullptr;  // null when there is no temporary name
  RunTimeCode code = kNoError;
};

// Writes the temporary name of `path` into `name`, its suffix not yet filled but terminated:
// the directory of `path` (all of it up to its last separator, any of `separators`, included),
// ".", its name, "." and the suffix. An empty path is a file not found (2); one that ends in a
// separator names a directory (5); one whose temporary name would not fit in a path, with its
// terminating zero, is a path not found (3).
inline TemporaryNameLayout LayOutTemporaryName(const char* path, std::string_view separators,
                                               char (&name)[kPathCapacity]) {
  const std::size_t length = std::strlen(path);
  if (length == 0) return {nullptr, kFileNotFound};
  const std::size_t directory_length =
      std::string_view(path, length).find_last_of(separators) + 1;  // npos + 1 is 0
  const std::size_t name_length = length - directory_length;
  if (name_length == 0) return {nullptr, kFileAccessDenied};
  if (directory_length + name_length + kTemporarySuffixLength + 3 > kPathCapacity) {
    return {nullptr, kPathNotFound};
  }
  char* cursor = name;
  std::memcpy(cursor, path, directory_length);
  cursor += directory_length;
  *cursor++ = '.';
  std::memcpy(cursor, path + directory_length, name_length);
  cursor += name_length;
  *cursor++ = '.';
  cursor[kTemporarySuffixLength] = '\0';
  return {cursor, kNoError};
}

// Where the system has no random bits to give at once: the clock's reading and the process
// number mixed with a counter that `state` keeps, which only have to differ between tries. Each
// call advances the counter by one step, and the mix spreads every input bit over all 64.
constexpr std::uint64_t MixedFallbackBits(std::uint64_t& state, std::uint64_t clock,
                                          std::uint64_t process) {
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = state ^ clock ^ (process << 32);
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  return bits ^ (bits >> 31);
}

// Fills the kTemporarySuffixLength characters at `suffix` with characters of `alphabet`,
// chosen by `bits` as the digits of a number written in the alphabet's base.
constexpr void FillTemporarySuffix(std::uint64_t bits, std::string_view alphabet, char* suffix) {
  for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) {
    suffix[i] = alphabet[bits % alphabet.size()];
    bits /= alphabet.size();
  }
}

}  // namespace host
