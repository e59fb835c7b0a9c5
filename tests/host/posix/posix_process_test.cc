// The ends of the process on a real pseudo-terminal: signals, crashes and Exit give the
// terminal its modes back and leave no half-written file; the report goes to standard output
// alone; without a terminal there is one line on standard error and nothing else.
#include "host/posix/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "host/posix/host.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"
#include "tests/support/posix/terminal_jobs.h"

namespace host {
namespace {

using posix_test::Exists;
using posix_test::JobChannel;
using posix_test::OnTerminal;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ScratchDirectory;

// Never equal to a depth: it only keeps the compiler from seeing a recursion without end.
volatile int g_deepest = -1;

// Calls itself until the stack runs out; each call keeps a frame of 1 KiB.
[[gnu::noinline]] int OverflowTheStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == g_deepest) return 0;
  return OverflowTheStack(depth + 1) + frame[0];
}

// The job of the test below: the whole host opened as the program opens it, a result file
// begun under its temporary name, its name sent to the test, and then a wait for the next
// command: "wait" (for a signal or the hang-up), "exit N", or "overflow" (a recursion that
// overflows a stack limited to 256 KiB). A hang-up that comes as the end of the terminal's input
// rather than as SIGHUP ends the job as the console ends it, with 129.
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
  if (command == "overflow") {
    const rlimit small_stack{256 << 10, 256 << 10};
    if (setrlimit(RLIMIT_STACK, &small_stack) != 0) return 3;
    return OverflowTheStack(0);
  }
  for (;;) {
    KeyEvent key = posix_host.terminal().ReadKey();
    if (key.kind == KeyEvent::Kind::kHangUp) posix_host.process().Exit(129);
  }
}

// Every way the process can end while a result file is half-written: the terminal gets its
// modes back (where it is still there to have them), the file under its temporary name goes,
// the result's own name is never made, and the process ends with the code or signal of its end.
TEST(PosixProcessTest, EveryEndGivesTheModesBackAndRemovesTheUnfinishedFile) {
  enum class End { kSignal, kHangUp, kExit, kStackOverflow };
  struct Case {
    const char* name;
    End end;
    int signal_number;  // the signal sent for kSignal
    int exit_code;      // the exit code expected; -1: killed by the signal sent
  };
  const Case cases[] = {
      // Termination signals end the process with 128 + the signal.
      {"SIGTERM", End::kSignal, SIGTERM, 143},
      {"SIGHUP", End::kSignal, SIGHUP, 129},
      {"SIGQUIT", End::kSignal, SIGQUIT, 131},
      {"SIGUSR1", End::kSignal, SIGUSR1, 138},
      // The terminal hangs up: SIGHUP goes to the session leader only, and the job meets the
      // end of its input.
      {"hang-up", End::kHangUp, 0, 129},
      // Crash signals still end the process by the signal.
      {"SIGSEGV", End::kSignal, SIGSEGV, -1},
      {"SIGBUS", End::kSignal, SIGBUS, -1},
      {"SIGABRT", End::kSignal, SIGABRT, -1},
      {"SIGFPE", End::kSignal, SIGFPE, -1},
      {"SIGILL", End::kSignal, SIGILL, -1},
      // A stack overflow, whose handler cannot run on the stack that overflowed: it has one of
      // its own.
      {"stack overflow", End::kStackOverflow, SIGSEGV, -1},
      // Exit ends the process with its code.
      {"Exit(255)", End::kExit, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    const std::string key_file = directory.PathOf("v_key.txt");
    PtySession session(
        OnTerminal([&](JobChannel& channel) { return HostWithUnfinishedFile(channel, key_file); }));
    const std::optional<std::string> temporary = session.ReceiveMessage();
    ASSERT_TRUE(temporary.has_value());
    ASSERT_TRUE(Exists(*temporary));
    switch (c.end) {
      case End::kSignal:
        session.SendMessage("wait");
        session.Kill(c.signal_number);
        break;
      case End::kHangUp:
        session.SendMessage("wait");
        session.CloseMaster();
        break;
      case End::kExit:
        session.SendMessage("exit " + std::to_string(c.exit_code));
        break;
      case End::kStackOverflow:
        session.SendMessage("overflow");
        break;
    }
    const ProgramEnd end = session.WaitExit();
    if (c.exit_code >= 0) {
      EXPECT_TRUE(end.ExitedWith(c.exit_code)) << end.Describe();
    } else {
      EXPECT_TRUE(end.KilledBy(c.signal_number)) << end.Describe();
    }
    if (c.end != End::kHangUp) {
      EXPECT_TRUE(session.ModesRestored());
    }
    EXPECT_FALSE(Exists(*temporary)) << "the half-written file stayed";
    EXPECT_FALSE(Exists(key_file));
  }
}

// The report reaches standard output whole, never the terminal; where standard output is a
// closed pipe or a full disk, it goes to standard error instead, and the exit code still tells
// what happened.
TEST(PosixProcessTest, ReportGoesToStandardOutputAndItsFailureKeepsTheExitCode) {
  enum class Output { kPipe, kClosedPipe, kFullDevice };
  for (Output output : {Output::kPipe, Output::kClosedPipe, Output::kFullDevice}) {
    SCOPED_TRACE(static_cast<int>(output));
    PtySession session(OnTerminal([output](JobChannel& channel) {
      // Standard output is the session's pipe unless the case puts another in its place.
      if (output == Output::kClosedPipe) {
        int closed[2];
        if (pipe(closed) != 0) return 5;
        close(closed[0]);
        dup2(closed[1], STDOUT_FILENO);
        close(closed[1]);
      } else if (output == Output::kFullDevice) {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0) return 5;
        dup2(full, STDOUT_FILENO);
        close(full);
      }
      PosixHost posix_host;
      if (!posix_host.Open()) return 1;
      channel.Receive();
      posix_host.process().ReleaseTerminal();
      posix_host.process().WriteStandardOutput("Runtime error 106 at 0001:0002.\r\n");
      posix_host.process().Exit(106);
      return 4;  // not reached: Exit ends the process
    }));
    session.SendMessage("report");
    const ProgramEnd end = session.WaitExit();
    EXPECT_TRUE(end.ExitedWith(106)) << end.Describe();
    EXPECT_EQ(session.Stdout(),
              output == Output::kPipe ? "Runtime error 106 at 0001:0002.\r\n" : "");
    if (output == Output::kPipe) {
      EXPECT_EQ(session.Stderr(), "") << "standard error must stay empty";
    } else {
      // Refused by standard output, the report goes to standard error with the reason.
      EXPECT_EQ(session.Stderr(),
                std::string("vigenere: cannot write the report to standard output: ") +
                    (output == Output::kClosedPipe ? "Broken pipe" : "No space left on device") +
                    "\nRuntime error 106 at 0001:0002.\r\n");
    }
    EXPECT_EQ(session.TakeTerminalOutput(), "") << "the report must not reach the terminal";
  }
}

// Signals whose default action ends the process but that had no handler of the program's own
// (SIGPWR, SIGIO, SIGSTKFLT, the real-time signals, and SIGXCPU, SIGSYS and SIGTRAP, which dump
// core) ended it with the terminal left in raw mode. Here the host is opened as the program
// opens it. Every signal that can end the program now
// gives the modes back first: the ones that dump core still end it by the signal, the others
// with 128 + its number.
TEST(PosixProcessTest, EverySignalThatEndsTheProgramGivesTheTerminalItsModesBack) {
  const std::set<int> dumping_core = {SIGILL, SIGTRAP, SIGABRT, SIGBUS,
                                      SIGFPE, SIGSEGV, SIGXCPU, SIGSYS};
  // Kept for what they mean to the program: the break, the stop and continue, and signals
  // whose default is to do nothing or that it ignores.
  const std::set<int> not_ending = {SIGINT,  SIGKILL, SIGSTOP, SIGTSTP,  SIGCONT, SIGTTIN,
                                    SIGTTOU, SIGCHLD, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ};
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (not_ending.contains(signal_number) ||
        (signal_number > SIGSYS && signal_number < SIGRTMIN)) {
      continue;
    }
    SCOPED_TRACE(testing::Message()
                 << "signal " << signal_number << " (" << strsignal(signal_number) << ")");
    PtySession session(OnTerminal([](JobChannel& channel) {
      PosixHost posix_host;
      if (!posix_host.Open()) return 1;
      channel.Send("open");
      for (;;) {
        if (posix_host.terminal().ReadKey().kind == KeyEvent::Kind::kHangUp) {
          posix_host.process().Exit(129);
        }
      }
    }));
    ASSERT_EQ(session.ReceiveMessage(), "open");
    session.Kill(signal_number);
    const ProgramEnd end = session.WaitExit();
    if (dumping_core.contains(signal_number)) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::kSignalled) << end.Describe();
      EXPECT_EQ(end.signal, signal_number) << end.Describe();
    } else {
      EXPECT_TRUE(end.ExitedWith(128 + signal_number)) << end.Describe();
    }
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_EQ(session.Stdout(), "");
  }
}

// Started with standard output closed, the terminal took descriptor 1 and the report went to
// the terminal, leaving standard error empty; started with standard error closed, it could take
// descriptor 2, where the report's fallback would reach the screen. A standard stream closed at
// start stays closed: the report goes to standard error with the reason, and where that is the
// one closed (standard output here a closed pipe, so that the fallback is tried) it goes
// nowhere, even where a file of the program's own has taken the descriptor since.
TEST(PosixProcessTest, ReportWithAStandardStreamClosedAtStartNeverReachesTheTerminal) {
  struct Case {
    const char* what;
    int closed;
    std::string standard_error;
  };
  const Case cases[] = {
      {"standard output closed", STDOUT_FILENO,
       "vigenere: cannot write the report to standard output: Bad file descriptor\n"
       "Runtime error 101 at 0001:0002.\r\n"},
      {"standard error closed", STDERR_FILENO, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ScratchDirectory directory;
    const std::string key_file = directory.PathOf("v_key.txt");
    PtySession session(OnTerminal([&](JobChannel& channel) {
      close(test.closed);
      if (test.closed == STDERR_FILENO) {
        int closed_pipe[2];
        if (pipe(closed_pipe) != 0) return 5;
        close(closed_pipe[0]);
        dup2(closed_pipe[1], STDOUT_FILENO);
        close(closed_pipe[1]);
      }
      PosixHost posix_host;
      if (!posix_host.Open()) return 1;
      channel.Send(fcntl(test.closed, F_GETFD) == -1 ? "still closed" : "taken");
      // A result file begun now gets the closed descriptor.
      char temporary[kPathCapacity] = {};
      if (posix_host.file_system()
              .CreateTemporary(key_file.c_str(), FilePermissions::kOwnerOnly, temporary)
              .code != 0) {
        return 2;
      }
      channel.Receive();
      posix_host.process().ReleaseTerminal();
      posix_host.process().WriteStandardOutput("Runtime error 101 at 0001:0002.\r\n");
      struct stat file {};
      if (stat(temporary, &file) != 0) return 3;
      channel.Send("the result file holds " + std::to_string(file.st_size) + " bytes");
      posix_host.process().Exit(101);
      return 4;  // not reached: Exit ends the process
    }));
    EXPECT_EQ(session.ReceiveMessage(), "still closed");
    session.SendMessage("report");
    EXPECT_EQ(session.ReceiveMessage(), "the result file holds 0 bytes");
    const ProgramEnd end = session.WaitExit();
    EXPECT_TRUE(end.ExitedWith(101)) << end.Describe();
    EXPECT_EQ(session.Stderr(), test.standard_error);
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_EQ(session.TakeTerminalOutput(), "") << "the report must not reach the terminal";
  }
}

TEST(PosixHostTest, WithoutATerminalOpenSaysWhyInOneLineAndFails) {
  PtyOptions options;
  options.controlling_terminal = false;  // a new session, and no terminal for it
  options.job = [](JobChannel&) {
    PosixHost posix_host;
    return posix_host.Open() ? 0 : 1;
  };
  PtySession session(options);
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(1)) << end.Describe();
  EXPECT_EQ(session.Stderr(),
            "vigenere: cannot open the terminal /dev/tty: No such device or address\n");
  EXPECT_EQ(session.Stdout(), "");
}

}  // namespace
}  // namespace host
