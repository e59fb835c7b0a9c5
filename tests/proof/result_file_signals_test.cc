// SIGTERM and hang-ups while a result file is being written. In a child process with the real
// signal handlers, the signal is raised at every system call that writing a result makes, just
// before it and just after it; then, end to end, the real program is held inside its flush
// (strace delays the fsync) while the test terminates it or hangs up. Every time, the name
// holds the whole old file or the whole new one, and no temporary file is left behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/file_system.h"
#include "host/posix/process.h"
#include "host/posix/terminal.h"
#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"
#include "text/short_text.h"
#include "textio/io_state.h"
#include "textio/text_file.h"

namespace e2e::vigenere {
namespace {

using posix_test::Escaped;
using posix_test::Milliseconds;
using posix_test::NamesIn;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::ScratchDirectory;
using posix_test::WriteFile;

using ::testing::ElementsAre;

// The system calls of the file services, each counted; the one numbered g_signal_at raises
// g_signal just before the call or just after it.
int g_calls = 0;
int g_signal_at = 0;
bool g_signal_after = false;
int g_signal = SIGTERM;

void Before() {
  if (++g_calls == g_signal_at && !g_signal_after) raise(g_signal);
}
template <typename Result>
Result After(Result result) {
  if (g_calls == g_signal_at && g_signal_after) {
    const int error = errno;
    raise(g_signal);
    errno = error;
  }
  return result;
}

const host::SystemCalls kSignallingCalls{
    .open = [](const char* path, int flags,
               mode_t mode) { return Before(), After(::open(path, flags, mode)); },
    .fstat = [](int file, struct stat* status) { return Before(), After(::fstat(file, status)); },
    .lstat = [](const char* path,
                struct stat* status) { return Before(), After(::lstat(path, status)); },
    .fcntl_get_flags = [](int file) { return Before(), After(::fcntl(file, F_GETFL)); },
    .fcntl_set_flags = [](int file,
                          int flags) { return Before(), After(::fcntl(file, F_SETFL, flags)); },
    .read = [](int file, void* into,
               size_t count) { return Before(), After(::read(file, into, count)); },
    .write = [](int file, const void* bytes,
                size_t count) { return Before(), After(::write(file, bytes, count)); },
    .fsync = [](int file) { return Before(), After(::fsync(file)); },
    .close = [](int file) { return Before(), After(::close(file)); },
    .rename = [](const char* from, const char* to) { return Before(), After(::rename(from, to)); },
    .unlink = [](const char* path) { return Before(), After(::unlink(path)); },
};

// 200 bytes: one 128-byte write-out while writing, the other 72 at close.
const std::string kNewKey(200, 'N');
const std::string kOldKey = "OLDKEY";

// In a child with the program's own handlers: writes the key file as the key generation does,
// with the signal raised at system call `at`. Exits 0 when the signal never came.
int WriteKeyFile(const std::string& path, int at, bool after, int signal_number) {
  const pid_t child = fork();
  if (child != 0) return child;
  host::PosixTerminal terminal;
  host::PosixProcess process(terminal);
  process.InstallSignalHandlers();
  g_signal_at = at;
  g_signal_after = after;
  g_signal = signal_number;
  textio::IoState io;
  host::PosixFileSystem file_system(kSignallingCalls);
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

TEST(ResultFileSignalsTest, ASignalAtAnySystemCallOfTheWriteLeavesAWholeFileAndNoTemporary) {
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

// strace holds the program at the entry of every fsync for a while. Empty when strace cannot
// trace here.
std::vector<std::string> HeldAtFlush() {
  if (std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") != 0) return {};
  return {"/usr/bin/strace",
          "-D",
          "-o",
          "/dev/null",
          "-e",
          "trace=fsync",
          "-e",
          "inject=fsync:delay_enter=1500000",
          VIGENERE_BINARY};
}

// Waits until the directory holds the temporary file of `name`: the program is inside the
// write.
bool TemporaryAppears(const std::string& directory, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& entry : NamesIn(directory)) {
      if (entry.starts_with("." + name + ".")) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ResultFileSignalsTest, TheRealProgramStoppedInsideItsFlushKeepsTheOldFileWhole) {
  struct Case {
    const char* name;
    const char* file;
    const char* typed;  // the menu answer and the line that makes the program write `file`
    bool hang_up;       // hang up instead of SIGTERM
    bool as_shell_job;
    int code;
    bool new_file;  // the write was let finish: the new file is in place
  };
  const Case cases[] = {
      {"SIGTERM writing the key", "v_key.txt", "1\rlemon\r", false, false, 143, false},
      {"SIGTERM writing the ciphertext", "v_cipher.txt", "2\rattack\r", false, false, 143, false},
      {"hang-up with SIGHUP", "v_key.txt", "1\rlemon\r", true, false, 129, false},
      // A job hears of the hang-up only when it next uses the terminal: after the rename.
      {"hang-up of a shell job", "v_key.txt", "1\rlemon\r", true, true, 129, true},
  };
  const std::vector<std::string> command = HeldAtFlush();
  if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PtyOptions options = Options();
    options.command = command;
    options.as_shell_job = test.as_shell_job;
    PtySession session(options);
    ASSERT_TRUE(WriteFile(session.PathOf("v_key.txt"), "OLDKEY"));
    ASSERT_TRUE(WriteFile(session.PathOf("v_cipher.txt"), "OLDCIPHER"));
    const std::string old = *ReadFile(session.PathOf(test.file));
    ASSERT_TRUE(session.WaitTerminalBytes(kPrompt, 0, Milliseconds(10000)));
    session.Send(test.typed);
    ASSERT_TRUE(TemporaryAppears(session.directory(), test.file));
    if (test.hang_up) {
      session.CloseMaster();
    } else {
      session.Kill(SIGTERM);
    }
    const ProgramEnd end = session.WaitExit(Milliseconds(10000));
    EXPECT_TRUE(end.ExitedWith(test.code)) << end.Describe();
    if (!test.hang_up) {
      EXPECT_TRUE(session.ModesRestored());
    }
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_THAT(NamesIn(session.directory()), ElementsAre("v_cipher.txt", "v_key.txt"));
    const std::optional<std::string> contents = ReadFile(session.PathOf(test.file));
    if (test.new_file) {
      EXPECT_EQ(contents, "LEMON");
    } else {
      EXPECT_EQ(contents, old);
    }
  }
}

}  // namespace
}  // namespace e2e::vigenere
