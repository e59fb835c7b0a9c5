// SmallDisk is a tiny disk of a test's own: a tmpfs mounted on a scratch directory, in a mount
// namespace private to the test process, so that no other process sees it and it goes with the
// process at the latest. A test meets a full disk, a disk without inodes or a write-protected
// disk on it for real; the programs the test starts inherit the namespace and see the disk too.
//
// Mounting needs root and a system that allows mount namespaces. Where either is missing the disk
// is unavailable and the test skips:
//
//   SmallDisk disk("size=16k");
//   if (disk.state() == SmallDisk::State::kNotAllowed) GTEST_SKIP() << disk.problem();
//   ASSERT_EQ(disk.state(), SmallDisk::State::kMounted) << disk.problem();
#pragma once

#include <string>
#include <string_view>

#include "tests/support/posix/scratch_directory.h"

namespace posix_test {

class SmallDisk {
 public:
  enum class State {
    kMounted,
    kNotAllowed,  // not root, or no private mount namespace: the test cannot run here
    kFailed,      // allowed, and still the mount failed
  };

  // Mounts a tmpfs with `options` (as for mount -o, e.g. "size=16k,nr_inodes=2").
  explicit SmallDisk(std::string_view options = "size=16k");
  // Unmounts the disk, with whatever is on it.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  [[nodiscard]] State state() const { return state_; }
  // Why the disk is not mounted; empty when it is.
  [[nodiscard]] const std::string& problem() const { return problem_; }

  [[nodiscard]] const std::string& path() const { return directory_.path(); }
  [[nodiscard]] std::string PathOf(std::string_view name) const { return directory_.PathOf(name); }

  // Writes the file "filler" until the disk takes no byte more. True when the disk ended full
  // (the last write failed with ENOSPC).
  bool Fill();
  // Mounts the disk again read-only. False, with problem() telling why, when that failed.
  bool MakeReadOnly();

 private:
  ScratchDirectory directory_;
  State state_ = State::kNotAllowed;
  std::string problem_;
};

}  // namespace posix_test
