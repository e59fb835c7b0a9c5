// The file system's opens and the flush of a result file's directory, against a table of
// system calls that records every call and fails the directory's open or flush on cue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/posix/file_system.h"
#include "textio/text_file.h"

namespace {

namespace fs = std::filesystem;
using host::FilePermissions;
using host::PosixFileSystem;

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "vigenere-durability.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return (path_ / name).string();
  }

 private:
  fs::path path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::set<std::string> NamesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// --- The recording system calls ----------------------------------------------------------------

struct Open {
  std::string path;
  int flags = 0;
};
// Every open in order; the calls on directories, named by what they did ("rename", "open
// directory", "fsync directory", "close directory"), in order.
std::vector<Open> opens;
std::vector<std::string> steps;
std::set<int> directory_handles;
// The directory's open or fsync fails this many times with this errno.
int directory_open_failures = 0;
int directory_open_error = 0;
int directory_fsync_failures = 0;
int directory_fsync_error = 0;

void ResetCalls() {
  opens.clear();
  steps.clear();
  directory_handles.clear();
  directory_open_failures = directory_fsync_failures = 0;
  directory_open_error = directory_fsync_error = 0;
}

const host::SystemCalls kRecordingCalls{
    .open =
        [](const char* path, int flags, mode_t mode) {
          opens.push_back({path, flags});
          const bool directory = (flags & O_DIRECTORY) != 0;
          if (directory) steps.emplace_back("open directory");
          if (directory && directory_open_failures > 0) {
            --directory_open_failures;
            errno = directory_open_error;
            return -1;
          }
          const int file = ::open(path, flags, mode);
          if (directory && file >= 0) directory_handles.insert(file);
          return file;
        },
    .fstat = [](int file, struct stat* status) { return ::fstat(file, status); },
    .lstat = [](const char* path, struct stat* status) { return ::lstat(path, status); },
    .fcntl_get_flags = [](int file) { return ::fcntl(file, F_GETFL); },
    .fcntl_set_flags = [](int file, int flags) { return ::fcntl(file, F_SETFL, flags); },
    .read = [](int file, void* into, size_t count) { return ::read(file, into, count); },
    .write = [](int file, const void* bytes, size_t count) { return ::write(file, bytes, count); },
    .fsync =
        [](int file) {
          if (directory_handles.count(file) == 0) return ::fsync(file);
          steps.emplace_back("fsync directory");
          if (directory_fsync_failures > 0) {
            --directory_fsync_failures;
            errno = directory_fsync_error;
            return -1;
          }
          return ::fsync(file);
        },
    .close =
        [](int file) {
          if (directory_handles.erase(file) != 0) steps.emplace_back("close directory");
          return ::close(file);
        },
    .rename =
        [](const char* from, const char* to) {
          steps.emplace_back("rename");
          return ::rename(from, to);
        },
    .unlink = [](const char* path) { return ::unlink(path); },
};

// Creates, writes and closes `path` as the commands do; the pending code after each step,
// stopping at the first failure.
std::vector<std::int16_t> Store(host::FileSystem& file_system, const std::string& path,
                                std::string_view bytes) {
  textio::IoState io;
  textio::TextFile record(file_system, io);
  std::vector<std::int16_t> codes;
  record.CreateForWriting(path, FilePermissions::kOwnerOnly);
  codes.push_back(io.PendingIoCode);
  if (io.PendingIoCode == 0) {
    record.WriteText(ShortText(bytes));
    codes.push_back(io.PendingIoCode);
    if (io.PendingIoCode == 0) {
      record.CloseFile();
      codes.push_back(io.PendingIoCode);
    }
  }
  return codes;
}

const std::vector<std::string> kFlushedAfterRename = {"rename", "open directory", "fsync directory",
                                                      "close directory"};

// --- The tests ----------------------------------------------------------------------------------

// No open can make a terminal device the controlling terminal, and no handle leaks into a
// program started later.
TEST(PosixFileDurability, EveryOpenIsNoCttyAndCloseOnExec) {
  ResetCalls();
  ScratchDirectory scratch;
  PosixFileSystem file_system(kRecordingCalls);
  const std::string name = scratch / "v_key.txt";
  ASSERT_EQ(Store(file_system, name, "LEMON"), (std::vector<std::int16_t>{0, 0, 0}));
  const host::OpenResult opened = file_system.OpenForReading(name.c_str());
  ASSERT_EQ(opened.code, 0);
  EXPECT_EQ(file_system.Close(opened.handle, host::IoDirection::kReading), 0);
  // A terminal device of that name is refused for reading, and opening it took no terminal.
  EXPECT_NE(file_system.OpenForReading("/dev/tty").code, 0);

  ASSERT_GE(opens.size(), 4u) << "the temporary file, the directory, the file, /dev/tty";
  for (const Open& open : opens) {
    SCOPED_TRACE(open.path);
    EXPECT_NE(open.flags & O_NOCTTY, 0);
    EXPECT_NE(open.flags & O_CLOEXEC, 0);
  }
}

// The new name survives a power cut: its directory is opened read-only, flushed once and
// closed, after the rename, wherever the name is.
TEST(PosixFileDurability, TheDirectoryIsFlushedAfterTheRename) {
  ScratchDirectory scratch;
  fs::create_directory(scratch.path() / "sub");
  const fs::path saved_directory = fs::current_path();
  fs::current_path(scratch.path());
  struct Case {
    std::string name;
    std::string directory;
  };
  const Case cases[] = {
      {"v_key.txt", "."},
      {"sub/v_cipher.txt", "sub"},
      {scratch / "sub/v_key.txt", scratch / "sub"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ResetCalls();
    PosixFileSystem file_system(kRecordingCalls);
    EXPECT_EQ(Store(file_system, row.name, "NEW"), (std::vector<std::int16_t>{0, 0, 0}));
    EXPECT_EQ(ReadFile(row.name), "NEW");
    EXPECT_EQ(steps, kFlushedAfterRename);
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.back().path, row.directory);
    EXPECT_EQ(opens.back().flags, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  }
  fs::current_path(saved_directory);
}

// A flush of the directory that fails comes after the rename: the name holds the whole new file
// and no temporary file is left, but the durability asked for is not known, so the write fails
// with the flush's code. A file system that cannot flush a directory at all counts as flushed;
// an interrupted open or flush is repeated.
TEST(PosixFileDurability, AFailedDirectoryFlushIsTheWritesFailure) {
  struct Case {
    const char* what;
    int open_failures;
    int open_error;
    int fsync_failures;
    int fsync_error;
    std::int16_t code;
    int fsync_calls;
  };
  const Case cases[] = {
      {"flush: EIO", 0, 0, 1, EIO, host::kDeviceWriteFault, 1},
      {"flush: ENOSPC", 0, 0, 1, ENOSPC, host::kDiskWriteError, 1},
      {"flush: EROFS", 0, 0, 1, EROFS, host::kDiskWriteProtected, 1},
      {"flush unsupported: EINVAL", 0, 0, 1, EINVAL, host::kNoError, 1},
      {"flush interrupted twice", 0, 0, 2, EINTR, host::kNoError, 3},
      {"open: EACCES", 1, EACCES, 0, 0, host::kFileAccessDenied, 0},
      {"open interrupted twice", 2, EINTR, 0, 0, host::kNoError, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    ResetCalls();
    directory_open_failures = row.open_failures;
    directory_open_error = row.open_error;
    directory_fsync_failures = row.fsync_failures;
    directory_fsync_error = row.fsync_error;
    ScratchDirectory scratch;
    PosixFileSystem file_system(kRecordingCalls);
    const std::string name = scratch / "v_key.txt";
    std::ofstream(name, std::ios::binary) << "OLD";
    EXPECT_EQ(Store(file_system, name, "NEW"), (std::vector<std::int16_t>{0, 0, row.code}));
    EXPECT_EQ(ReadFile(name), "NEW") << "the rename has happened: the new file is whole";
    EXPECT_EQ(NamesIn(scratch.path()), std::set<std::string>{"v_key.txt"});
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "fsync directory"), row.fsync_calls)
        << "a failed flush is final";
    EXPECT_TRUE(directory_handles.empty()) << "the directory is closed";
  }
}

}  // namespace
