// The ends of the process on a real pseudo-terminal: signals, crashes and Exit give the
// terminal its modes back and leave no half-written file; the report goes to standard output
// alone; without a terminal there is one line on standard error and nothing else.
#include "host/posix/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/posix/host.h"
#include "tests/host/terminal_session.h"

namespace host {
namespace {

using host_test::JobChannel;
using host_test::JobEnd;
using host_test::SameModes;
using host_test::TerminalSession;

constexpr winsize kWindow{24, 80, 0, 0};

// A directory of the test's own for the result files.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char path[] = "/tmp/vigenere-host-XXXXXX";
    if (mkdtemp(path) != nullptr) path_ = path;
  }
  ~ScratchDirectory() {
    std::string command = "rm -rf '" + path_ + "'";
    if (!path_.empty()) {
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
  }
  [[nodiscard]] std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool Exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

std::string ReadAll(int fd) {
  std::string text;
  char bytes[256];
  for (;;) {
    ssize_t count = read(fd, bytes, sizeof bytes);
    if (count == -1 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(bytes, static_cast<std::size_t>(count));
  }
}

// The job of the tests below: the whole host opened as the program opens it, a result file
// begun under its temporary name, its name sent to the test, and then a wait for the next
// command: "wait" (for a signal or the hang-up) or "exit N". A hang-up that comes as the end of
// the terminal's input rather than as SIGHUP ends the job as the console ends it, with 129.
int HostWithUnfinishedFile(JobChannel& channel, const std::string& key_file) {
  PosixHost posix_host;
  if (!posix_host.Open()) return 1;
  char temporary[kPathCapacity] = {};
  OpenResult file = posix_host.file_system().CreateTemporary(
      key_file.c_str(), FilePermissions::kOwnerOnly, temporary);
  if (file.code != 0) return 2;
  channel.Send(temporary);
  std::string command = channel.Receive();
  if (command.rfind("exit ", 0) == 0) posix_host.process().Exit(std::atoi(command.c_str() + 5));
  for (;;) {
    KeyEvent key = posix_host.terminal().ReadKey();
    if (key.kind == KeyEvent::Kind::kHangUp) posix_host.process().Exit(129);
  }
}

TEST(PosixProcessTest, TerminationSignalsGiveTheModesBackRemoveTheFileAndExitWith128PlusSignal) {
  struct Case {
    const char* name;
    int signal_number;  // 0: the terminal hangs up; SIGHUP goes to the session leader only
    int exit_code;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}, {"SIGQUIT", SIGQUIT, 131},
      {"SIGUSR1", SIGUSR1, 138}, {"hang-up", 0, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    const termios odd = TerminalSession::OddModes();
    std::string key_file = directory.File("v_key.txt");
    TerminalSession session(&odd, kWindow, [&](JobChannel& channel) {
      return HostWithUnfinishedFile(channel, key_file);
    });
    std::optional<std::string> temporary = session.Receive();
    ASSERT_TRUE(temporary.has_value());
    ASSERT_TRUE(Exists(*temporary));
    session.Send("wait");
    if (c.signal_number != 0) {
      kill(session.job(), c.signal_number);
    } else {
      session.CloseMaster();
    }
    std::optional<JobEnd> end = session.WaitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited) << "killed by signal " << end->signal_number;
    EXPECT_EQ(end->exit_code, c.exit_code);
    if (c.signal_number != 0) {
      EXPECT_TRUE(SameModes(session.Modes(), session.InitialModes()));
    }
    EXPECT_FALSE(Exists(*temporary)) << "the half-written file stayed";
  }
}

TEST(PosixProcessTest, CrashSignalsGiveTheModesBackAndStillEndTheProcessBySignal) {
  for (int signal_number : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    ScratchDirectory directory;
    const termios odd = TerminalSession::OddModes();
    std::string key_file = directory.File("v_key.txt");
    TerminalSession session(&odd, kWindow, [&](JobChannel& channel) {
      return HostWithUnfinishedFile(channel, key_file);
    });
    std::optional<std::string> temporary = session.Receive();
    ASSERT_TRUE(temporary.has_value());
    ASSERT_TRUE(Exists(*temporary));
    session.Send("wait");
    kill(session.job(), signal_number);
    std::optional<JobEnd> end = session.WaitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->exited);
    EXPECT_EQ(end->signal_number, signal_number);
    EXPECT_TRUE(SameModes(session.Modes(), session.InitialModes()));
    EXPECT_FALSE(Exists(*temporary)) << "the half-written file stayed";
  }
}

TEST(PosixProcessTest, ExitGivesTheModesBackRemovesTheFileAndEndsWithTheCode) {
  ScratchDirectory directory;
  const termios odd = TerminalSession::OddModes();
  std::string key_file = directory.File("v_key.txt");
  TerminalSession session(&odd, kWindow, [&](JobChannel& channel) {
    return HostWithUnfinishedFile(channel, key_file);
  });
  std::optional<std::string> temporary = session.Receive();
  ASSERT_TRUE(temporary.has_value());
  session.Send("exit 255");
  std::optional<JobEnd> end = session.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->exit_code, 255);
  EXPECT_TRUE(SameModes(session.Modes(), session.InitialModes()));
  EXPECT_FALSE(Exists(*temporary));
  EXPECT_FALSE(Exists(key_file));
}

// The report reaches standard output whole, never the terminal; where standard output is a
// closed pipe or a full disk, it goes to standard error instead, and the exit code still tells
// what happened.
TEST(PosixProcessTest, ReportGoesToStandardOutputAndItsFailureKeepsTheExitCode) {
  enum class Output { kPipe, kClosedPipe, kFullDevice };
  for (Output output : {Output::kPipe, Output::kClosedPipe, Output::kFullDevice}) {
    SCOPED_TRACE(static_cast<int>(output));
    int standard_output[2];
    int standard_error[2];
    ASSERT_EQ(pipe(standard_output), 0);
    ASSERT_EQ(pipe(standard_error), 0);
    if (output == Output::kClosedPipe) close(standard_output[0]);
    TerminalSession session(nullptr, kWindow, [&](JobChannel& channel) {
      int target = output == Output::kFullDevice ? open("/dev/full", O_WRONLY) : standard_output[1];
      dup2(target, STDOUT_FILENO);
      dup2(standard_error[1], STDERR_FILENO);
      close(standard_output[1]);
      close(standard_error[1]);
      if (output != Output::kClosedPipe) close(standard_output[0]);
      close(standard_error[0]);
      PosixHost posix_host;
      if (!posix_host.Open()) return 1;
      channel.Receive();
      posix_host.process().ReleaseTerminal();
      posix_host.process().WriteStandardOutput("Runtime error 106 at 0001:0002.\r\n");
      posix_host.process().Exit(106);
      return 4;  // not reached: Exit ends the process
    });
    close(standard_output[1]);
    close(standard_error[1]);
    session.Send("report");
    std::optional<JobEnd> end = session.WaitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited) << "killed by signal " << end->signal_number;
    EXPECT_EQ(end->exit_code, 106);
    if (output == Output::kPipe) {
      EXPECT_EQ(ReadAll(standard_output[0]), "Runtime error 106 at 0001:0002.\r\n");
    }
    if (output == Output::kPipe) {
      EXPECT_EQ(ReadAll(standard_error[0]), "") << "standard error must stay empty";
    } else {
      // Refused by standard output, the report goes to standard error with the reason.
      EXPECT_EQ(ReadAll(standard_error[0]),
                std::string("vigenere: cannot write the report to standard output: ") +
                    (output == Output::kClosedPipe ? "Broken pipe" : "No space left on device") +
                    "\nRuntime error 106 at 0001:0002.\r\n");
    }
    EXPECT_EQ(session.DrainOutput(), "") << "the report must not reach the terminal";
    if (output != Output::kClosedPipe) close(standard_output[0]);
    close(standard_error[0]);
  }
}

TEST(PosixHostTest, WithoutATerminalOpenSaysWhyInOneLineAndFails) {
  int standard_output[2];
  int standard_error[2];
  ASSERT_EQ(pipe(standard_output), 0);
  ASSERT_EQ(pipe(standard_error), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(30);
    setsid();  // a new session has no controlling terminal
    dup2(standard_output[1], STDOUT_FILENO);
    dup2(standard_error[1], STDERR_FILENO);
    close(standard_output[0]);
    close(standard_error[0]);
    PosixHost posix_host;
    _exit(posix_host.Open() ? 0 : 1);
  }
  close(standard_output[1]);
  close(standard_error[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(ReadAll(standard_error[0]),
            "vigenere: cannot open the terminal /dev/tty: No such device or address\n");
  EXPECT_EQ(ReadAll(standard_output[0]), "");
  close(standard_output[0]);
  close(standard_error[0]);
}

}  // namespace
}  // namespace host
