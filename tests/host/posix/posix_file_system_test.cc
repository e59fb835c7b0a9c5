// The POSIX file system on real files and through the system calls that fail on cue: reading
// only regular files, temporary files beside their names, modes, links, the unfinished file an
// end removes, every call repeated after EINTR, real disk failures and the directory's flush.
// In a child with the program's own signal handlers, SIGTERM and SIGHUP raised at every system
// call of a result's write leave the whole old file or the whole new one, and no temporary.
#include "host/posix/file_system.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/process.h"
#include "host/posix/terminal.h"
#include "tests/support/posix/faulty_system_calls.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"
#include "tests/support/posix/small_disk.h"
#include "text/short_text.h"
#include "textio/io_state.h"
#include "textio/text_file.h"

namespace {

namespace fs = std::filesystem;
using host::FilePermissions;
using host::kPathCapacity;
using host::PosixFileSystem;
using posix_test::Call;
using posix_test::CallSeen;
using posix_test::Effect;
using posix_test::Escaped;
using posix_test::FaultyCalls;
using posix_test::NamesIn;
using posix_test::ReadFile;
using posix_test::ScratchDirectory;
using posix_test::SmallDisk;
using posix_test::WriteFile;
using ::testing::ElementsAre;

// Creates, writes and closes `path` as the commands do; gives the pending code after each of
// the three steps, stopping at the first failure.
std::vector<std::int16_t> Store(host::FileSystem& file_system, const std::string& path,
                                std::string_view bytes, FilePermissions permissions) {
  textio::IoState io;
  textio::TextFile record(file_system, io);
  std::vector<std::int16_t> codes;
  record.CreateForWriting(path, permissions);
  codes.push_back(io.PendingIoCode);
  if (io.PendingIoCode == 0) {
    record.WriteText(text::ShortText(bytes));
    codes.push_back(io.PendingIoCode);
    if (io.PendingIoCode == 0) {
      record.CloseFile();
      codes.push_back(io.PendingIoCode);
    }
  }
  return codes;
}

// Kills the test process if a call it guards blocks, so that a hang fails instead of waiting.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
};

// --- Reading -------------------------------------------------------------------------------------

TEST(PosixFileSystemTest, OpensOnlyRegularFilesForReadingAndNeverBlocks) {
  ScratchDirectory scratch;
  WriteFile(scratch.PathOf("regular"), "KEY");
  fs::create_directory(scratch.PathOf("directory"));
  ASSERT_EQ(mkfifo(scratch.PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink(scratch.PathOf("regular"), scratch.PathOf("link"));
  fs::create_symlink(scratch.PathOf("nowhere"), scratch.PathOf("dangling"));

  struct Case {
    std::string path;
    host::RunTimeCode code;
  };
  const Case cases[] = {
      {scratch.PathOf("regular"), 0},
      {scratch.PathOf("link"), 0},
      {scratch.PathOf("directory"), host::kFileAccessDenied},
      {scratch.PathOf("fifo"),
       host::kFileAccessDenied},  // a FIFO without a writer would block a blocking open
      {"/dev/null", host::kFileAccessDenied},
      {scratch.PathOf("missing"), host::kFileNotFound},
      {scratch.PathOf("dangling"), host::kFileNotFound},
      {scratch.PathOf("regular/inside"), host::kPathNotFound},
  };
  PosixFileSystem file_system;
  const HangGuard guard(10);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.path);
    const host::OpenResult opened = file_system.OpenForReading(row.path.c_str());
    EXPECT_EQ(opened.code, row.code);
    if (row.code != 0) {
      EXPECT_EQ(opened.handle, host::kNoFile);
      continue;
    }
    EXPECT_EQ(fcntl(opened.handle, F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
    EXPECT_NE(fcntl(opened.handle, F_GETFD) & FD_CLOEXEC, 0);
    std::array<std::uint8_t, 8> into{};
    const host::TransferResult read = file_system.Read(opened.handle, into);
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(std::string(into.begin(), into.begin() + read.count), "KEY");
    EXPECT_EQ(file_system.Read(opened.handle, into).count, 0u) << "the end of the file";
    EXPECT_EQ(file_system.Close(opened.handle, host::IoDirection::kReading), 0);
  }
}

// --- Writing -------------------------------------------------------------------------------------

TEST(PosixFileSystemTest, TemporaryFileIsCreatedBesideTheNameUnderAFreshName) {
  ScratchDirectory scratch;
  PosixFileSystem file_system;
  const std::string name = scratch.PathOf("v_key.txt");
  char first[kPathCapacity];
  char second[kPathCapacity];
  const host::OpenResult one =
      file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, first);
  const host::OpenResult two =
      file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, second);
  ASSERT_EQ(one.code, 0);
  ASSERT_EQ(two.code, 0);

  const std::regex expected(scratch.path() + R"(/\.v_key\.txt\.[A-Za-z0-9]{6})");
  EXPECT_TRUE(std::regex_match(first, expected)) << first;
  EXPECT_TRUE(std::regex_match(second, expected)) << second;
  EXPECT_STRNE(first, second);
  EXPECT_NE(fcntl(one.handle, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_FALSE(fs::exists(name)) << "the name itself is not touched before the rename";

  EXPECT_EQ(file_system.Close(one.handle, host::IoDirection::kWriting), 0);
  EXPECT_EQ(file_system.Close(two.handle, host::IoDirection::kWriting), 0);
  EXPECT_EQ(file_system.Remove(first), 0);
  EXPECT_EQ(file_system.Remove(second), 0);
  EXPECT_TRUE(NamesIn(scratch.path()).empty());
}

TEST(PosixFileSystemTest, CreateRefusesWhatCannotBeReplaced) {
  ScratchDirectory scratch;
  fs::create_directory(scratch.PathOf("directory"));
  WriteFile(scratch.PathOf("file"), "");
  struct Case {
    std::string path;
    host::RunTimeCode code;
  };
  const Case cases[] = {
      {scratch.PathOf("directory"), host::kFileAccessDenied},
      {scratch.PathOf("missing/v_key.txt"), host::kFileNotFound},
      {scratch.PathOf("file/v_key.txt"), host::kPathNotFound},
      {"", host::kFileNotFound},
      {scratch.PathOf("directory/"), host::kFileAccessDenied},
      {std::string(300, 'x'), host::kPathNotFound},
  };
  PosixFileSystem file_system;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.path);
    char temporary[kPathCapacity] = "stale";
    const host::OpenResult created =
        file_system.CreateTemporary(row.path.c_str(), FilePermissions::kEveryone, temporary);
    EXPECT_EQ(created.code, row.code);
    EXPECT_EQ(created.handle, host::kNoFile);
    EXPECT_STREQ(temporary, "");
  }
  EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"directory", "file"}));
  EXPECT_TRUE(NamesIn(scratch.PathOf("directory")).empty());
}

TEST(PosixFileSystemTest, ResultFilesGetTheirModeUnderEveryUmask) {
  struct Case {
    mode_t umask;
    FilePermissions permissions;
    mode_t mode;
  };
  const Case cases[] = {
      {000, FilePermissions::kOwnerOnly, 0600}, {022, FilePermissions::kOwnerOnly, 0600},
      {077, FilePermissions::kOwnerOnly, 0600}, {000, FilePermissions::kEveryone, 0666},
      {022, FilePermissions::kEveryone, 0644},  {077, FilePermissions::kEveryone, 0600},
  };
  ScratchDirectory scratch;
  PosixFileSystem file_system;
  const std::string name = scratch.PathOf("v_key.txt");
  // An existing file's mode is not kept: the new file has the mode of its kind.
  WriteFile(name, "OLD");
  chmod(name.c_str(), 0640);
  const mode_t saved = umask(0);
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "umask " << std::oct << row.umask << ", expected " << row.mode);
    umask(row.umask);
    EXPECT_EQ(Store(file_system, name, "KEY", row.permissions),
              (std::vector<std::int16_t>{0, 0, 0}));
    struct stat status {};
    ASSERT_EQ(lstat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, row.mode);
  }
  umask(saved);
}

TEST(PosixFileSystemTest, LinksNamedLikeTheResultAreReplacedNotWrittenThrough) {
  ScratchDirectory scratch;
  PosixFileSystem file_system;
  const std::string name = scratch.PathOf("v_key.txt");
  WriteFile(scratch.PathOf("elsewhere"), "OTHER FILE");

  // A symbolic link of that name: the link goes, the file it pointed to stays as it was.
  fs::create_symlink(scratch.PathOf("elsewhere"), name);
  EXPECT_EQ(Store(file_system, name, "LEMON", FilePermissions::kOwnerOnly),
            (std::vector<std::int16_t>{0, 0, 0}));
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(ReadFile(name), "LEMON");
  EXPECT_EQ(ReadFile(scratch.PathOf("elsewhere")), "OTHER FILE");

  // A hard link: the other name keeps the old bytes.
  fs::remove(name);
  fs::create_hard_link(scratch.PathOf("elsewhere"), name);
  EXPECT_EQ(Store(file_system, name, "ORANGE", FilePermissions::kOwnerOnly),
            (std::vector<std::int16_t>{0, 0, 0}));
  EXPECT_EQ(ReadFile(name), "ORANGE");
  EXPECT_EQ(ReadFile(scratch.PathOf("elsewhere")), "OTHER FILE");
  EXPECT_EQ(NamesIn(scratch.path()), (std::set<std::string>{"elsewhere", "v_key.txt"}));

  // A symbolic link to a directory: a link, not a directory of that name, so it is replaced too,
  // and the directory keeps what it held.
  fs::remove(name);
  fs::create_directory(fs::path(scratch.PathOf("folder")));
  WriteFile(scratch.PathOf("folder/inside"), "INSIDE");
  fs::create_directory_symlink(scratch.PathOf("folder"), name);
  EXPECT_EQ(Store(file_system, name, "PLUM", FilePermissions::kOwnerOnly),
            (std::vector<std::int16_t>{0, 0, 0}));
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(ReadFile(name), "PLUM");
  EXPECT_EQ(NamesIn(scratch.PathOf("folder")), std::set<std::string>{"inside"});
  EXPECT_EQ(ReadFile(scratch.PathOf("folder/inside")), "INSIDE");
}

TEST(PosixFileSystemTest, RemoveUnfinishedFileRemovesOnlyATemporaryNotYetDealtWith) {
  ScratchDirectory scratch;
  PosixFileSystem file_system;
  const std::string name = scratch.PathOf("v_key.txt");
  char temporary[kPathCapacity];

  // Created and left: removed, once.
  host::OpenResult created =
      file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, temporary);
  ASSERT_EQ(created.code, 0);
  ASSERT_TRUE(fs::exists(temporary));
  host::RemoveUnfinishedFile();
  EXPECT_FALSE(fs::exists(temporary));
  WriteFile(temporary, "SOMEONE ELSE'S");
  host::RemoveUnfinishedFile();
  EXPECT_TRUE(fs::exists(temporary)) << "the record is gone after the removal";
  fs::remove(temporary);
  EXPECT_EQ(file_system.Close(created.handle, host::IoDirection::kWriting), 0);

  // Renamed: the name it had is no longer recorded.
  created = file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, temporary);
  ASSERT_EQ(created.code, 0);
  EXPECT_EQ(file_system.Close(created.handle, host::IoDirection::kWriting), 0);
  EXPECT_EQ(file_system.Rename(temporary, name.c_str()), 0);
  WriteFile(temporary, "SOMEONE ELSE'S");
  host::RemoveUnfinishedFile();
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_TRUE(fs::exists(name));
  fs::remove(temporary);

  // Removed: the same.
  created = file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, temporary);
  ASSERT_EQ(created.code, 0);
  EXPECT_EQ(file_system.Close(created.handle, host::IoDirection::kWriting), 0);
  EXPECT_EQ(file_system.Remove(temporary), 0);
  WriteFile(temporary, "SOMEONE ELSE'S");
  host::RemoveUnfinishedFile();
  EXPECT_TRUE(fs::exists(temporary));
}

// --- The system calls: interruptions and taken names --------------------------------------------

// The next `times` calls of `call` fail with `error`.
void FailNext(Call call, int times, int error) {
  FaultyCalls::Add({.call = call, .times = times, .effect = Effect::kFail, .error = error});
}

// Every kind of call but the close.
constexpr Call kRepeatedCalls[] = {Call::kOpen,     Call::kFstat, Call::kLstat, Call::kGetFlags,
                                   Call::kSetFlags, Call::kRead,  Call::kWrite, Call::kFsync,
                                   Call::kRename,   Call::kUnlink};

TEST(PosixFileSystemTest, EveryCallIsRepeatedWhenASignalInterruptsIt) {
  FaultyCalls::Reset();
  for (Call call : kRepeatedCalls) FailNext(call, 2, EINTR);
  ScratchDirectory scratch;
  PosixFileSystem file_system(FaultyCalls::Table());
  const std::string name = scratch.PathOf("v_key.txt");

  EXPECT_EQ(Store(file_system, name, "LEMON", FilePermissions::kOwnerOnly),
            (std::vector<std::int16_t>{0, 0, 0}));
  EXPECT_EQ(ReadFile(name), "LEMON");
  for (Call call : kRepeatedCalls) FailNext(call, 2, EINTR);
  const host::OpenResult opened = file_system.OpenForReading(name.c_str());
  ASSERT_EQ(opened.code, 0);
  std::array<std::uint8_t, 16> into{};
  EXPECT_EQ(file_system.Read(opened.handle, into).count, 5u);
  EXPECT_EQ(file_system.Close(opened.handle, host::IoDirection::kReading), 0);
  WriteFile(scratch.PathOf("other"), "");
  EXPECT_EQ(file_system.Remove(scratch.PathOf("other").c_str()), 0);

  for (Call call : kRepeatedCalls) {
    SCOPED_TRACE(static_cast<int>(call));
    // Two interrupted tries and the one that went through, for each use; the directory's flush
    // after the rename opens and syncs once more, after the store's interruptions are used up.
    const int directory_flush_calls = call == Call::kOpen || call == Call::kFsync ? 1 : 0;
    EXPECT_EQ((FaultyCalls::Count(call) - directory_flush_calls) % 3, 0);
    EXPECT_GE(FaultyCalls::Count(call), 3);
  }
  EXPECT_EQ(NamesIn(scratch.path()), std::set<std::string>{"v_key.txt"});
}

TEST(PosixFileSystemTest, InterruptedCloseIsNotRepeatedAndCountsAsDone) {
  FaultyCalls::Reset();
  ScratchDirectory scratch;
  WriteFile(scratch.PathOf("v_key.txt"), "KEY");
  PosixFileSystem file_system(FaultyCalls::Table());
  const host::OpenResult opened = file_system.OpenForReading(scratch.PathOf("v_key.txt").c_str());
  ASSERT_EQ(opened.code, 0);
  FailNext(Call::kClose, 1, EINTR);
  EXPECT_EQ(file_system.Close(opened.handle, host::IoDirection::kReading), 0);
  EXPECT_EQ(FaultyCalls::Count(Call::kClose), 1)
      << "a second close could close another file's handle";
  EXPECT_EQ(fcntl(opened.handle, F_GETFD), -1);
}

// A call that fails for good is not repeated: the store stops with its code and the old file
// stays. A full disk that refuses the create itself is caught here on every machine; the real
// small disks below need root.
TEST(PosixFileSystemTest, FailedCallIsFinalAndKeepsTheOldFile) {
  struct Case {
    const char* what;
    Call call;
    int error;
    std::vector<std::int16_t> codes;  // after create, write and close
  };
  const Case cases[] = {
      {"flush: EIO", Call::kFsync, EIO, {0, 0, 160}},
      {"create: ENOSPC", Call::kOpen, ENOSPC, {101}},
      {"write-out at close: ENOSPC", Call::kWrite, ENOSPC, {0, 0, 101}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    ScratchDirectory scratch;
    PosixFileSystem file_system(FaultyCalls::Table());
    const std::string name = scratch.PathOf("v_key.txt");
    WriteFile(name, "OLD");
    FailNext(row.call, 1, row.error);
    EXPECT_EQ(Store(file_system, name, "NEW", FilePermissions::kOwnerOnly), row.codes);
    EXPECT_EQ(FaultyCalls::Count(row.call), 1);
    EXPECT_EQ(ReadFile(name), "OLD");
    EXPECT_EQ(NamesIn(scratch.path()), std::set<std::string>{"v_key.txt"});
  }
}

TEST(PosixFileSystemTest, TakenTemporaryNamesAreSkipped) {
  FaultyCalls::Reset();
  ScratchDirectory scratch;
  PosixFileSystem file_system(FaultyCalls::Table());
  const std::string name = scratch.PathOf("v_key.txt");
  char temporary[kPathCapacity];

  FailNext(Call::kOpen, 3, EEXIST);
  const host::OpenResult created =
      file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, temporary);
  ASSERT_EQ(created.code, 0);
  const std::vector<std::string> created_names = FaultyCalls::CreatedNames();
  EXPECT_EQ(created_names.size(), 4u);
  EXPECT_EQ(std::set<std::string>(created_names.begin(), created_names.end()).size(), 4u)
      << "each try takes another name";
  EXPECT_EQ(created_names.back(), temporary);
  EXPECT_EQ(file_system.Close(created.handle, host::IoDirection::kWriting), 0);
  EXPECT_EQ(file_system.Remove(temporary), 0);

  // A directory where every name seems taken gives up instead of trying forever.
  FailNext(Call::kOpen, 1000, EEXIST);
  EXPECT_EQ(file_system.CreateTemporary(name.c_str(), FilePermissions::kOwnerOnly, temporary).code,
            host::kFileAccessDenied);
  EXPECT_LT(FaultyCalls::Count(Call::kOpen), 1000);
  EXPECT_TRUE(NamesIn(scratch.path()).empty());
}

// --- Real disks: full, out of inodes, write-protected (root only) -------------------------------

TEST(PosixFileSystemTest, RealDiskFailuresKeepTheOldFileAndLeaveTheirCode) {
  enum class Prepare { kNothing, kFill, kMakeReadOnly };
  struct Case {
    const char* what;
    const char* options;
    Prepare prepare;
    std::size_t text;
    std::vector<std::int16_t> codes;  // after create, write and close
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"full disk: the first 128-byte write-out fails",
       "size=16k",
       Prepare::kFill,
       200,
       {0, 101},
       {"filler", "v_key.txt"}},
      {"full disk: a short text fails at the latest at close",
       "size=16k",
       Prepare::kFill,
       20,
       {0, 0, 101},
       {"filler", "v_key.txt"}},
      {"no inode left: the create fails",
       "size=16k,nr_inodes=2",
       Prepare::kNothing,
       20,
       {101},
       {"v_key.txt"}},
      {"write-protected disk", "size=16k", Prepare::kMakeReadOnly, 20, {150}, {"v_key.txt"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    SmallDisk disk(row.options);
    if (disk.state() == SmallDisk::State::kNotAllowed) GTEST_SKIP() << disk.problem();
    ASSERT_EQ(disk.state(), SmallDisk::State::kMounted) << disk.problem();
    const std::string name = disk.PathOf("v_key.txt");
    ASSERT_TRUE(WriteFile(name, "OLD KEY"));
    switch (row.prepare) {
      case Prepare::kNothing:
        break;
      case Prepare::kFill:
        ASSERT_TRUE(disk.Fill());
        break;
      case Prepare::kMakeReadOnly:
        ASSERT_TRUE(disk.MakeReadOnly()) << disk.problem();
        break;
    }

    PosixFileSystem file_system;
    EXPECT_EQ(Store(file_system, name, std::string(row.text, 'K'), FilePermissions::kOwnerOnly),
              row.codes);
    EXPECT_EQ(ReadFile(name), "OLD KEY");
    EXPECT_EQ(NamesIn(disk.path()), row.names);
    // The old file can still be read.
    textio::IoState io;
    textio::TextFile record(file_system, io);
    EXPECT_EQ(record.OpenForReading(name), 0);
    EXPECT_EQ(record.ReadRestOfLine().view(), "OLD KEY");
    record.CloseFile();
  }
}

// --- A directory that cannot be read (as an ordinary user) -------------------------------------

// What `body` gives, run in a forked child as an ordinary user, in whose hands `directory` is:
// root hands it to nobody (65534) and becomes nobody in the child, anyone else stays who they
// are. Nullopt when the child cannot become an ordinary user that reaches the directory.
std::optional<std::string> AsOrdinaryUser(const std::string& directory,
                                          const std::function<std::string()>& body) {
  constexpr uid_t kNobody = 65534;
  constexpr int kNotPossible = 77;
  const bool root = geteuid() == 0;
  if (root && chown(directory.c_str(), kNobody, kNobody) != 0) return std::nullopt;
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(channel[0]);
    if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(kNotPossible);
    }
    if (geteuid() == 0 || access(directory.c_str(), R_OK | W_OK | X_OK) != 0) _exit(kNotPossible);
    const std::string result = body();
    const bool sent =
        write(channel[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  std::string result;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) result.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotPossible) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.append(" (the child ended with status ").append(std::to_string(status)).append(")");
  }
  return result;
}

// A store into a directory that can be written and searched but not read (mode 0333) was
// reported as denied (code 5) after it had replaced the file: the directory could not be opened
// for its flush. Such a directory cannot be flushed, and the store has succeeded.
TEST(PosixFileSystemTest, AStoreInADirectoryThatCannotBeReadSucceeds) {
  ScratchDirectory scratch;
  const std::string directory = scratch.PathOf("unreadable");
  const std::optional<std::string> result = AsOrdinaryUser(scratch.path(), [&] {
    const std::string name = directory + "/v_key.txt";
    if (mkdir(directory.c_str(), 0700) != 0 || !WriteFile(name, "OLD") ||
        chmod(directory.c_str(), 0333) != 0) {
      return std::string("cannot make the directory");
    }
    PosixFileSystem file_system;
    std::string report = "codes";
    for (std::int16_t code : Store(file_system, name, "NEW", FilePermissions::kOwnerOnly)) {
      report.append(" ").append(std::to_string(code));
    }
    // Readable again, to see what it holds.
    chmod(directory.c_str(), 0700);
    report.append(", file ").append(ReadFile(name).value_or("missing")).append(", names");
    for (const std::string& entry : NamesIn(directory)) report.append(" ").append(entry);
    return report;
  });
  chmod(directory.c_str(), 0700);
  if (!result) GTEST_SKIP() << "the tests cannot run as an ordinary user here";
  EXPECT_EQ(*result, "codes 0 0 0, file NEW, names v_key.txt");
}

// The opens and the flush of a result file's directory, through the system calls that record
// every call and fail the directory's open or flush on cue.
namespace recording {

// --- What the calls did ------------------------------------------------------------------------

// The opens in order.
std::vector<CallSeen> Opens() {
  std::vector<CallSeen> opens;
  for (const CallSeen& seen : FaultyCalls::Log()) {
    if (seen.call == Call::kOpen) opens.push_back(seen);
  }
  return opens;
}

// The calls on directories, named by what they did ("open directory", "fsync directory", "close
// directory"), and the renames ("rename"), in order.
std::vector<std::string> Steps() {
  std::vector<std::string> steps;
  for (const CallSeen& seen : FaultyCalls::Log()) {
    if (seen.call == Call::kRename) steps.emplace_back("rename");
    if (!seen.on_directory) continue;
    if (seen.call == Call::kOpen) steps.emplace_back("open directory");
    if (seen.call == Call::kFsync) steps.emplace_back("fsync directory");
    if (seen.call == Call::kClose) steps.emplace_back("close directory");
  }
  return steps;
}

// Whether every directory opened has been closed again.
bool DirectoriesClosed() {
  std::set<int> open;
  for (const CallSeen& seen : FaultyCalls::Log()) {
    if (!seen.on_directory) continue;
    if (seen.call == Call::kOpen && seen.file >= 0) open.insert(seen.file);
    if (seen.call == Call::kClose) open.erase(seen.file);
  }
  return open.empty();
}

const std::vector<std::string> kStepsOfAStore = {"open directory", "rename", "fsync directory",
                                                 "close directory"};

// --- The tests ----------------------------------------------------------------------------------

// No open can make a terminal device the controlling terminal, and no handle leaks into a
// program started later.
TEST(PosixFileSystemTest, EveryOpenIsNoCttyAndCloseOnExec) {
  FaultyCalls::Reset();
  ScratchDirectory scratch;
  PosixFileSystem file_system(FaultyCalls::Table());
  const std::string name = scratch.PathOf("v_key.txt");
  ASSERT_EQ(Store(file_system, name, "LEMON", FilePermissions::kOwnerOnly),
            (std::vector<std::int16_t>{0, 0, 0}));
  const host::OpenResult opened = file_system.OpenForReading(name.c_str());
  ASSERT_EQ(opened.code, 0);
  EXPECT_EQ(file_system.Close(opened.handle, host::IoDirection::kReading), 0);
  // A terminal device of that name is refused for reading, and opening it took no terminal.
  EXPECT_NE(file_system.OpenForReading("/dev/tty").code, 0);

  const std::vector<CallSeen> opens = Opens();
  ASSERT_GE(opens.size(), 4u) << "the temporary file, the directory, the file, /dev/tty";
  for (const CallSeen& open : opens) {
    SCOPED_TRACE(open.path);
    EXPECT_NE(open.flags & O_NOCTTY, 0);
    EXPECT_NE(open.flags & O_CLOEXEC, 0);
  }
}

// The new name survives a power cut: its directory is opened read-only before the rename,
// flushed once after it and closed, wherever the name is.
TEST(PosixFileSystemTest, TheDirectoryIsFlushedAfterTheRename) {
  ScratchDirectory scratch;
  fs::create_directory(fs::path(scratch.PathOf("sub")));
  const fs::path saved_directory = fs::current_path();
  fs::current_path(scratch.path());
  struct Case {
    std::string name;
    std::string directory;
  };
  const Case cases[] = {
      {"v_key.txt", "."},
      {"sub/v_cipher.txt", "sub"},
      {scratch.PathOf("sub/v_key.txt"), scratch.PathOf("sub")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FaultyCalls::Reset();
    PosixFileSystem file_system(FaultyCalls::Table());
    EXPECT_EQ(Store(file_system, row.name, "NEW", FilePermissions::kOwnerOnly),
              (std::vector<std::int16_t>{0, 0, 0}));
    EXPECT_EQ(ReadFile(row.name), "NEW");
    EXPECT_EQ(Steps(), kStepsOfAStore);
    const std::vector<CallSeen> opens = Opens();
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.back().path, row.directory);
    EXPECT_EQ(opens.back().flags, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  }
  fs::current_path(saved_directory);
}

// A directory whose flush fails after the rename was reported as the store's failure, although
// the new file already stood. The directory is opened before the rename, so that nothing about
// it is learned after that point of no return: one that cannot be opened, or flushed, or whose
// file system cannot flush directories, is not flushed, and the store has succeeded all the
// same. A failed flush is not repeated; an interrupted open or flush is. Only a failed rename
// is the store's failure, and then the old file stays.
TEST(PosixFileSystemTest, ADirectoryFlushThatFailsAfterTheRenameIsNoFailureOfTheStore) {
  struct Case {
    const char* what;
    int open_failures;
    int open_error;
    int rename_failures;
    int rename_error;
    int fsync_failures;
    int fsync_error;
    std::int16_t code;
    const char* file;
    int fsync_calls;
  };
  const Case cases[] = {
      {"flush: EIO", 0, 0, 0, 0, 1, EIO, host::kNoError, "NEW", 1},
      {"flush: ENOSPC", 0, 0, 0, 0, 1, ENOSPC, host::kNoError, "NEW", 1},
      {"flush: EROFS", 0, 0, 0, 0, 1, EROFS, host::kNoError, "NEW", 1},
      {"flush unsupported: EINVAL", 0, 0, 0, 0, 1, EINVAL, host::kNoError, "NEW", 1},
      {"flush interrupted twice", 0, 0, 0, 0, 2, EINTR, host::kNoError, "NEW", 3},
      {"open: EACCES", 1, EACCES, 0, 0, 0, 0, host::kNoError, "NEW", 0},
      {"open interrupted twice", 2, EINTR, 0, 0, 0, 0, host::kNoError, "NEW", 1},
      {"rename: EACCES", 0, 0, 1, EACCES, 0, 0, host::kFileAccessDenied, "OLD", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    const auto fail_on_directory = [](Call call, int times, int error) {
      if (times == 0) return;
      FaultyCalls::Add({.call = call,
                        .times = times,
                        .effect = Effect::kFail,
                        .error = error,
                        .on_directories_only = true});
    };
    fail_on_directory(Call::kOpen, row.open_failures, row.open_error);
    fail_on_directory(Call::kFsync, row.fsync_failures, row.fsync_error);
    if (row.rename_failures > 0) FailNext(Call::kRename, row.rename_failures, row.rename_error);
    ScratchDirectory scratch;
    PosixFileSystem file_system(FaultyCalls::Table());
    const std::string name = scratch.PathOf("v_key.txt");
    WriteFile(name, "OLD");
    EXPECT_EQ(Store(file_system, name, "NEW", FilePermissions::kOwnerOnly),
              (std::vector<std::int16_t>{0, 0, row.code}));
    EXPECT_EQ(ReadFile(name), row.file);
    EXPECT_EQ(NamesIn(scratch.path()), std::set<std::string>{"v_key.txt"});
    const std::vector<std::string> steps = Steps();
    const auto rename = std::find(steps.begin(), steps.end(), "rename");
    ASSERT_NE(rename, steps.end());
    EXPECT_TRUE(std::find(rename, steps.end(), "open directory") == steps.end())
        << "the directory is opened before the rename";
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "fsync directory"), row.fsync_calls)
        << "a failed flush is final";
    EXPECT_TRUE(DirectoriesClosed()) << "the directory is closed";
  }
}

// 200 bytes: one 128-byte write-out while writing, the other 72 at close.
const std::string kNewKey(200, 'N');
const std::string kOldKey = "OLDKEY";

// In a child with the program's own handlers: writes the key file as the key generation does,
// with the signal raised just before or just after system call `at`, counting every call of the
// file services. Exits 0 when the signal never came.
int WriteKeyFile(const std::string& path, int at, bool after, int signal_number) {
  const pid_t child = fork();
  if (child != 0) return child;
  host::PosixTerminal terminal;
  host::PosixProcess process(terminal);
  process.InstallSignalHandlers();
  FaultyCalls::Reset();
  FaultyCalls::Add({.call = Call::kAny,
                    .first = at,
                    .effect = after ? Effect::kRaiseAfter : Effect::kRaiseBefore,
                    .signal = signal_number});
  textio::IoState io;
  host::PosixFileSystem file_system(FaultyCalls::Table());
  textio::TextFile record(file_system, io);
  record.CreateForWriting(path, host::FilePermissions::kOwnerOnly);
  record.WriteText(text::ShortText(kNewKey));
  record.CloseFile();
  _exit(io.PendingIoCode == 0 ? 0 : 100 + io.PendingIoCode % 100);
}

// The child's exit status, waited for at most five seconds.
int ExitStatusOf(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixFileSystemTest, ASignalAtAnySystemCallOfTheWriteLeavesAWholeFileAndNoTemporary) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    for (const bool after : {false, true}) {
      int old_kept = 0;
      int new_in_place = 0;
      bool completed = false;
      for (int at = 1; !completed && at < 100; ++at) {
        SCOPED_TRACE(testing::Message() << strsignal(signal_number)
                                        << (after ? " after" : " before") << " system call " << at);
        ScratchDirectory directory;
        const std::string key_file = directory.PathOf("v_key.txt");
        ASSERT_TRUE(WriteFile(key_file, kOldKey));
        const int status = ExitStatusOf(WriteKeyFile(key_file, at, after, signal_number));
        if (status == 0) {
          completed = true;
        } else {
          EXPECT_EQ(status, 128 + signal_number);
        }
        EXPECT_THAT(NamesIn(directory.path()), ElementsAre("v_key.txt"));
        const std::optional<std::string> contents = ReadFile(key_file);
        ASSERT_TRUE(contents == kOldKey || contents == kNewKey) << Escaped(contents.value_or(""));
        (contents == kOldKey ? old_kept : new_in_place) += 1;
      }
      EXPECT_TRUE(completed) << "the write never got past its signal";
      // The signal met the write both before and after the moment of the rename.
      EXPECT_GT(old_kept, 3);
      EXPECT_GE(new_in_place, 1);
    }
  }
}

}  // namespace recording
}  // namespace
