/*
 * Names map to shared nodes that hold the bytes, and open handles point at the same nodes, so data
 * written through a handle shows under its name at once, and a node lives on while either still
 * refers to it. A new file is built by creating a temporary, writing and closing it, then renaming
 * it over the final name. The failing wrapper counts a call first, then either returns a planned
 * error code or forwards the call to its target. Both classes report failures as codes in their
 * results, with 0 for success.
 */
#include "tests/support/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace fakes {
namespace {

// Keeps the trailing slash, so directory plus name gives back the path: "out/a.txt" yields "out/"
// and "a.txt" yields an empty view.
std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

}  // namespace

// Puts a new node under the name instead of changing the old one, so a handle opened earlier goes
// on reading the old bytes. The capacity is not checked here, so the disk can start out fuller
// than its limit.
void FakeFileSystem::AddFile(std::string_view path, std::string_view bytes,
                             host::FilePermissions permissions) {
  names_[std::string(path)] =
      std::make_shared<Node>(Node{Kind::kRegular, std::string(bytes), permissions});
}

void FakeFileSystem::AddDirectory(std::string_view path) {
  names_[std::string(path)] = std::make_shared<Node>(Node{Kind::kDirectory, {}, {}});
}

void FakeFileSystem::AddSpecialFile(std::string_view path) {
  names_[std::string(path)] = std::make_shared<Node>(Node{Kind::kSpecial, {}, {}});
}

bool FakeFileSystem::Exists(std::string_view path) const { return Find(path) != nullptr; }

std::optional<std::string> FakeFileSystem::Contents(std::string_view path) const {
  const std::shared_ptr<Node> node = Find(path);
  if (node == nullptr || node->kind != Kind::kRegular) return std::nullopt;
  return node->bytes;
}

std::optional<host::FilePermissions> FakeFileSystem::Permissions(std::string_view path) const {
  const std::shared_ptr<Node> node = Find(path);
  if (node == nullptr || node->kind != Kind::kRegular) return std::nullopt;
  return node->permissions;
}

std::vector<std::string> FakeFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : names_) names.push_back(name);
  return names;
}

host::OpenResult FakeFileSystem::OpenForReading(const char* path) {
  const std::shared_ptr<Node> node = Find(path);
  if (node == nullptr) return {host::kNoFile, host::kFileNotFound};
  if (node->kind == Kind::kDirectory) return {host::kNoFile, host::kFileAccessDenied};
  if (node->kind == Kind::kSpecial) return {host::kNoFile, host::kFileAccessDenied};
  // Handle numbers only go up, so a closed handle's number is not given out again and later use of
  // it is reported as invalid.
  const host::FileHandle handle = next_handle_++;
  handles_[handle] = Handle{node, false, 0};
  return {handle, 0};
}

host::OpenResult FakeFileSystem::CreateTemporary(const char* path,
                                                 host::FilePermissions permissions,
                                                 char (&temporary_path)[host::kPathCapacity]) {
  // Cleared before any check, so each failing return below leaves an empty string.
  temporary_path[0] = '\0';
  const std::string_view whole(path);
  const std::string_view directory = DirectoryOf(whole);
  const std::string_view name = whole.substr(directory.size());
  if (whole.empty()) return {host::kNoFile, host::kFileNotFound};
  if (name.empty()) return {host::kNoFile, host::kFileAccessDenied};
  if (!directory.empty()) {
    // Directories are looked up without the trailing slash: for "out/a.txt" the name sought is
    // "out".
    const std::shared_ptr<Node> parent = Find(directory.substr(0, directory.size() - 1));
    if (parent == nullptr) return {host::kNoFile, host::kFileNotFound};
    if (parent->kind != Kind::kDirectory) return {host::kNoFile, host::kPathNotFound};
  }
  // An existing regular or special file is no obstacle, since Rename can later replace it; a
  // directory could not be replaced, so it is refused already here.
  if (const std::shared_ptr<Node> existing = Find(whole);
      existing != nullptr && existing->kind == Kind::kDirectory) {
    return {host::kNoFile, host::kFileAccessDenied};
  }

  std::string candidate;
  // With "out/.a.txt.1" taken, a request for "out/a.txt" tries number 1, then settles on
  // "out/.a.txt.2".
  for (int number = 1;; ++number) {
    candidate = std::string(directory) + "." + std::string(name) + "." + std::to_string(number);
    if (!Exists(candidate)) break;
  }
  // An equal size is too long as well, because the terminating zero needs a place. The check comes
  // before the node is registered, so a failure leaves no file or handle behind.
  if (candidate.size() >= host::kPathCapacity) return {host::kNoFile, host::kPathNotFound};
  auto node = std::make_shared<Node>(Node{Kind::kRegular, {}, permissions});
  names_[candidate] = node;
  const host::FileHandle handle = next_handle_++;
  handles_[handle] = Handle{node, true, 0};
  std::memcpy(temporary_path, candidate.c_str(), candidate.size() + 1);
  return {handle, 0};
}

host::TransferResult FakeFileSystem::Read(host::FileHandle file, std::span<std::uint8_t> into) {
  const auto found = handles_.find(file);
  if (found == handles_.end() || found->second.writing) return {0, host::kInvalidFileHandle};
  Handle& handle = found->second;
  const std::string& bytes = handle.node->bytes;
  // The offset test keeps the unsigned subtraction from wrapping. Reading 10 bytes through a
  // 4-byte buffer gives 4, 4, 2 and then 0 with code 0, which is how the end of the file shows.
  const std::size_t count =
      handle.offset >= bytes.size() ? 0 : std::min(into.size(), bytes.size() - handle.offset);
  std::memcpy(into.data(), bytes.data() + handle.offset, count);
  handle.offset += count;
  return {count, 0};
}

host::TransferResult FakeFileSystem::Write(host::FileHandle file,
                                           std::span<const std::uint8_t> bytes) {
  // Recorded before the handle and capacity checks, so refused writes are listed too.
  write_sizes_.push_back(bytes.size());
  const auto found = handles_.find(file);
  if (found == handles_.end() || !found->second.writing) return {0, host::kInvalidFileHandle};
  std::size_t count = bytes.size();
  if (capacity_.has_value()) {
    const std::size_t used = BytesUsed();
    // Files added directly may already exceed the capacity, and a plain subtraction would then
    // wrap to a huge room.
    const std::size_t room = used >= *capacity_ ? 0 : *capacity_ - used;
    // An empty write still succeeds on a full disk.
    if (room == 0 && count > 0) return {0, host::kDiskWriteError};
    // With capacity 10 and 7 bytes used, a write of 5 stores 3 and returns code 0; the caller
    // learns of the full disk from the count, or from the error on its next write.
    count = std::min(count, room);
  }
  found->second.node->bytes.append(reinterpret_cast<const char*>(bytes.data()), count);
  return {count, 0};
}

host::RunTimeCode FakeFileSystem::Sync(host::FileHandle file) {
  return handles_.contains(file) ? 0 : host::kInvalidFileHandle;
}

host::RunTimeCode FakeFileSystem::Close(host::FileHandle file, host::IoDirection) {
  // Dropping the handle releases its share of the node, so a file whose name is already gone stops
  // using disk space here. Closing twice gives the invalid handle code.
  return handles_.erase(file) == 1 ? 0 : host::kInvalidFileHandle;
}

host::RunTimeCode FakeFileSystem::Rename(const char* from, const char* to) {
  const auto source = names_.find(std::string_view(from));
  if (source == names_.end()) return host::kFileNotFound;
  const std::shared_ptr<Node> target = Find(to);
  if (target != nullptr && target->kind == Kind::kDirectory) return host::kFileAccessDenied;
  // Holds the node while its old name is erased. Erasing before inserting also lets a file be
  // renamed to its own name; the other order would delete it.
  std::shared_ptr<Node> node = source->second;
  names_.erase(source);
  names_[std::string(to)] = std::move(node);
  return 0;
}

host::RunTimeCode FakeFileSystem::Remove(const char* path) {
  const auto found = names_.find(std::string_view(path));
  if (found == names_.end()) return host::kFileNotFound;
  if (found->second->kind == Kind::kDirectory) return host::kFileAccessDenied;
  // Only the name goes: a handle still open keeps the node, and its bytes count against the
  // capacity until Close.
  names_.erase(found);
  return 0;
}

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::Find(std::string_view path) const {
  const auto found = names_.find(path);
  return found == names_.end() ? nullptr : found->second;
}

std::size_t FakeFileSystem::BytesUsed() const {
  // A file counts once, whether it is reached by a name, by an open handle or both.
  std::set<const Node*> nodes;
  for (const auto& [name, node] : names_) nodes.insert(node.get());
  for (const auto& [number, handle] : handles_) nodes.insert(handle.node.get());
  std::size_t used = 0;
  for (const Node* node : nodes) used += node->bytes.size();
  return used;
}

// Plans add up. When several match the same call, the one registered first decides the code.
void FailingFileSystem::FailCall(Call call, int nth, host::RunTimeCode code, Repeat repeat) {
  failures_.push_back({call, nth, code, repeat});
}

// One short write is held at a time; a second request replaces the first.
void FailingFileSystem::ShortWrite(int nth, std::size_t stored) { short_write_ = {nth, stored}; }

host::RunTimeCode FailingFileSystem::Count(Call call) {
  // Counting comes before matching, so failed calls count as well. A plan for call 2 with
  // kFromThenOn lets call 1 through and fails calls 2, 3 and onwards.
  const int count = ++counts_[Index(call)];
  for (const Failure& failure : failures_) {
    if (failure.call != call) continue;
    if (count == failure.nth || (failure.repeat == Repeat::kFromThenOn && count > failure.nth)) {
      return failure.code;
    }
  }
  return 0;
}

host::OpenResult FailingFileSystem::OpenForReading(const char* path) {
  if (const host::RunTimeCode error = Count(Call::kOpen); error != 0) return {host::kNoFile, error};
  return target_.OpenForReading(path);
}

host::OpenResult FailingFileSystem::CreateTemporary(const char* path,
                                                    host::FilePermissions permissions,
                                                    char (&temporary_path)[host::kPathCapacity]) {
  if (const host::RunTimeCode error = Count(Call::kCreate); error != 0) {
    // The target is not reached, so the path is emptied here, as the fake itself does on failure.
    temporary_path[0] = '\0';
    return {host::kNoFile, error};
  }
  return target_.CreateTemporary(path, permissions, temporary_path);
}

host::TransferResult FailingFileSystem::Read(host::FileHandle file, std::span<std::uint8_t> into) {
  if (const host::RunTimeCode error = Count(Call::kRead); error != 0) return {0, error};
  return target_.Read(file, into);
}

host::TransferResult FailingFileSystem::Write(host::FileHandle file,
                                              std::span<const std::uint8_t> bytes) {
  if (const host::RunTimeCode error = Count(Call::kWrite); error != 0) return {0, error};
  // Count has already included this call, so calls() is its own number, starting at 1. A planned
  // failure for the same call wins, since it returned above.
  if (short_write_.has_value() && short_write_->first == calls(Call::kWrite)) {
    // The minimum is needed because first() must not be asked for more bytes than the span holds.
    return target_.Write(file, bytes.first(std::min(bytes.size(), short_write_->second)));
  }
  return target_.Write(file, bytes);
}

host::RunTimeCode FailingFileSystem::Sync(host::FileHandle file) {
  if (const host::RunTimeCode error = Count(Call::kSync); error != 0) return error;
  return target_.Sync(file);
}

host::RunTimeCode FailingFileSystem::Close(host::FileHandle file, host::IoDirection direction) {
  close_directions_.push_back(direction);
  const host::RunTimeCode code = Count(Call::kClose);
  // Runs even when a failure is planned, so the target's handle is not left open; the planned code
  // then takes precedence over the target's own result.
  const host::RunTimeCode closed = target_.Close(file, direction);
  return code != host::kNoError ? code : closed;
}

host::RunTimeCode FailingFileSystem::Rename(const char* from, const char* to) {
  // A planned failure returns before the target is touched, so both names stay as they were and
  // the temporary file is still there for the caller to remove.
  if (const host::RunTimeCode error = Count(Call::kRename); error != 0) return error;
  return target_.Rename(from, to);
}

host::RunTimeCode FailingFileSystem::Remove(const char* path) {
  if (const host::RunTimeCode error = Count(Call::kRemove); error != 0) return error;
  return target_.Remove(path);
}

}  // namespace fakes
