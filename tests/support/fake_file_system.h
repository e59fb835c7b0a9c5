// FakeFileSystem: an in-memory file system of regular files, directories and special files
// (FIFOs, devices) that behaves as the real ones do for the text files, with a disk of a set
// size and a record of every write. FailingFileSystem wraps any file system and makes the Nth
// call of a kind fail with a chosen run-time code, once or from then on, or store fewer bytes than
// asked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace fakes {

class FakeFileSystem final : public host::FileSystem {
 public:
  FakeFileSystem() = default;
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  // Setting the disk up. A name that exists already is replaced.
  void AddFile(std::string_view path, std::string_view bytes,
               host::FilePermissions permissions = host::FilePermissions::kEveryone);
  void AddDirectory(std::string_view path);
  // A FIFO or a device: it exists, but is no regular file.
  void AddSpecialFile(std::string_view path);
  // The disk holds at most `bytes` bytes of all files together; a write stores what still fits
  // and fails with code 101 when nothing does.
  void SetCapacity(std::size_t bytes) { capacity_ = bytes; }

  // Looking at it.
  [[nodiscard]] bool Exists(std::string_view path) const;
  // The bytes of a regular file; nothing for a missing name or a name that is no regular file.
  [[nodiscard]] std::optional<std::string> Contents(std::string_view path) const;
  [[nodiscard]] std::optional<host::FilePermissions> Permissions(std::string_view path) const;
  // Every name, sorted: a temporary file left behind shows here.
  [[nodiscard]] std::vector<std::string> Names() const;
  [[nodiscard]] std::size_t open_files() const { return handles_.size(); }
  // The size asked for by every Write call that reached this file system, in order.
  [[nodiscard]] const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }

  [[nodiscard]] host::OpenResult OpenForReading(const char* path) override;
  // Names the temporary file ".<name>.1", ".<name>.2" and so on, skipping names that exist.
  [[nodiscard]] host::OpenResult CreateTemporary(
      const char* path, host::FilePermissions permissions,
      char (&temporary_path)[host::kPathCapacity]) override;
  [[nodiscard]] host::TransferResult Read(host::FileHandle file,
                                          std::span<std::uint8_t> into) override;
  [[nodiscard]] host::TransferResult Write(host::FileHandle file,
                                           std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] host::RunTimeCode Sync(host::FileHandle file) override;
  [[nodiscard]] host::RunTimeCode Close(host::FileHandle file,
                                        host::IoDirection direction) override;
  [[nodiscard]] host::RunTimeCode Rename(const char* from, const char* to) override;
  [[nodiscard]] host::RunTimeCode Remove(const char* path) override;

 private:
  enum class Kind : std::uint8_t { kRegular, kDirectory, kSpecial };
  struct Node {
    Kind kind = Kind::kRegular;
    std::string bytes;
    host::FilePermissions permissions = host::FilePermissions::kEveryone;
  };
  // An open file keeps its node even when its name is removed or replaced, as on POSIX.
  struct Handle {
    std::shared_ptr<Node> node;
    bool writing = false;
    std::size_t offset = 0;
  };

  [[nodiscard]] std::shared_ptr<Node> Find(std::string_view path) const;
  [[nodiscard]] std::size_t BytesUsed() const;

  std::map<std::string, std::shared_ptr<Node>, std::less<>> names_;
  std::map<host::FileHandle, Handle> handles_;
  host::FileHandle next_handle_ = 3;
  std::optional<std::size_t> capacity_;
  std::vector<std::size_t> write_sizes_;
};

// The kinds of call that FailingFileSystem counts and fails.
enum class Call : std::uint8_t { kOpen, kCreate, kRead, kWrite, kSync, kClose, kRename, kRemove };
inline constexpr std::size_t kCallKinds = 8;

enum class Repeat : std::uint8_t { kOnce, kFromThenOn };

class FailingFileSystem final : public host::FileSystem {
 public:
  explicit FailingFileSystem(host::FileSystem& target) : target_(target) {}

  // The `nth` call of `call` (1 for the first) fails with `code` without reaching the target;
  // with kFromThenOn every later one fails too. A failing Close still closes the target's
  // file, since close(2) releases the handle whatever it reports.
  void FailCall(Call call, int nth, host::RunTimeCode code, Repeat repeat = Repeat::kOnce);
  // The `nth` Write passes on only the first `stored` bytes and reports what the target stored.
  void ShortWrite(int nth, std::size_t stored);

  // The direction each Close call was told, in order.
  [[nodiscard]] const std::vector<host::IoDirection>& close_directions() const {
    return close_directions_;
  }
  // How many calls of the kind have been made so far.
  [[nodiscard]] int calls(Call call) const { return counts_[Index(call)]; }

  [[nodiscard]] host::OpenResult OpenForReading(const char* path) override;
  [[nodiscard]] host::OpenResult CreateTemporary(
      const char* path, host::FilePermissions permissions,
      char (&temporary_path)[host::kPathCapacity]) override;
  [[nodiscard]] host::TransferResult Read(host::FileHandle file,
                                          std::span<std::uint8_t> into) override;
  [[nodiscard]] host::TransferResult Write(host::FileHandle file,
                                           std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] host::RunTimeCode Sync(host::FileHandle file) override;
  [[nodiscard]] host::RunTimeCode Close(host::FileHandle file,
                                        host::IoDirection direction) override;
  [[nodiscard]] host::RunTimeCode Rename(const char* from, const char* to) override;
  [[nodiscard]] host::RunTimeCode Remove(const char* path) override;

 private:
  struct Failure {
    Call call;
    int nth;
    host::RunTimeCode code;
    Repeat repeat;
  };
  static constexpr std::size_t Index(Call call) { return static_cast<std::size_t>(call); }
  // Counts the call and gives the code it is to fail with, or 0.
  host::RunTimeCode Count(Call call);

  host::FileSystem& target_;
  std::array<int, kCallKinds> counts_{};
  std::vector<Failure> failures_;
  std::optional<std::pair<int, std::size_t>> short_write_;
  std::vector<host::IoDirection> close_directions_;
};

}  // namespace fakes
