#include "tests/support/posix/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace posix_test {
namespace {

// Moves the process into a mount namespace of its own, once; later calls give the first
// answer. Empty when that worked, else why not.
const std::string& EnterPrivateMountNamespace() {
  static const std::string problem = [] {
    if (unshare(CLONE_NEWNS) != 0) {
      return std::string("no private mount namespace: ") + std::strerror(errno);
    }
    // Without this the mounts would still propagate to the namespace the process came from.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    }
    return std::string();
  }();
  return problem;
}

}  // namespace

SmallDisk::SmallDisk(std::string_view options) {
  if (geteuid() != 0) {
    problem_ = "mounting a disk needs root";
    return;
  }
  if (const std::string& problem = EnterPrivateMountNamespace(); !problem.empty()) {
    problem_ = problem;
    return;
  }
  const std::string mount_options(options);
  if (path().empty() || mount("tmpfs", path().c_str(), "tmpfs", 0, mount_options.c_str()) != 0) {
    state_ = State::kFailed;
    problem_ = "mounting a tmpfs (" + mount_options + "): " + std::strerror(errno);
    return;
  }
  state_ = State::kMounted;
}

SmallDisk::~SmallDisk() {
  if (state_ == State::kMounted) umount2(path().c_str(), MNT_DETACH);
}

bool SmallDisk::Fill() {
  const int file = open(PathOf("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (file < 0) return false;
  // Whole blocks first, then single bytes for what is left of the last block.
  const std::string block(512, 'f');
  for (std::size_t size : {block.size(), std::size_t{1}}) {
    while (write(file, block.data(), size) > 0) {
    }
  }
  const bool full = errno == ENOSPC;
  close(file);
  return full;
}

bool SmallDisk::MakeReadOnly() {
  if (mount(nullptr, path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
  problem_ = std::string("mounting the disk read-only: ") + std::strerror(errno);
  return false;
}

}  // namespace posix_test
