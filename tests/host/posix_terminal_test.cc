// The terminal on a real pseudo-terminal: the modes taken and given back, keys typed ahead, the
// size, the break, the Esc wait under signals, stop and continue, and the hang-up. Each test
// runs its terminal code as the foreground job of a session of its own; the job reports back in
// lines of text, and the test reads the modes from the terminal's other side.
#include "host/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/host/terminal_session.h"

namespace host {
namespace {

using host_test::JobChannel;
using host_test::Milliseconds;
using host_test::SameModes;
using host_test::TerminalSession;

constexpr winsize kWindow{24, 80, 0, 0};

std::string Describe(const KeyEvent& key) {
  switch (key.kind) {
    case KeyEvent::Kind::kCharacter:
      return "char " + std::to_string(key.code);
    case KeyEvent::Kind::kNoCharacter:
      return "none";
    case KeyEvent::Kind::kBreak:
      return "break";
    case KeyEvent::Kind::kHangUp:
      return "hangup";
    case KeyEvent::Kind::kRedraw:
      return "redraw";
  }
  return "?";
}

// Opens the terminal, installs its handlers and takes raw mode; says "raw" or why not.
bool TakeTerminal(PosixTerminal& terminal, JobChannel& channel) {
  if (TerminalFailure failure = terminal.Open()) {
    channel.Send(std::string("open failed: ") + failure.what);
    return false;
  }
  terminal.InstallSignalHandlers();
  if (TerminalFailure failure = terminal.EnterRawMode()) {
    channel.Send(std::string("raw mode failed: ") + failure.what);
    return false;
  }
  channel.Send("raw");
  return true;
}

// Waits, on a second descriptor of the terminal, until `count` typed bytes are in its input
// queue, so that a test knows they reached the kernel before the job acts on them.
bool WaitForTypedBytes(int count) {
  int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY);
  for (int i = 0; i < 2500; ++i) {
    int queued = 0;
    if (ioctl(terminal, FIONREAD, &queued) == 0 && queued >= count) {
      close(terminal);
      return true;
    }
    std::this_thread::sleep_for(Milliseconds(2));
  }
  close(terminal);
  return false;
}

void ExpectRaw(const termios& modes, const termios& original) {
  for (tcflag_t flag : {IXON, IXOFF, ICRNL, INLCR, IGNCR, ISTRIP, INPCK, BRKINT}) {
    EXPECT_EQ(modes.c_iflag & flag, 0u) << "input flag 0x" << std::hex << flag;
  }
  EXPECT_EQ(modes.c_oflag & OPOST, 0u);
  EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  for (tcflag_t flag : {ECHO, ICANON, IEXTEN}) {
    EXPECT_EQ(modes.c_lflag & flag, 0u) << "local flag 0x" << std::hex << flag;
  }
  EXPECT_NE(modes.c_lflag & ISIG, 0u) << "the interrupt key must stay the break";
  EXPECT_EQ(modes.c_cc[VMIN], 1);
  EXPECT_EQ(modes.c_cc[VTIME], 0);
  EXPECT_EQ(modes.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(modes.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(modes.c_cc[VINTR], original.c_cc[VINTR]);
}

TEST(PosixTerminalTest, RawModeIsTakenAndTheOddModesFoundAreGivenBackExactly) {
  const termios odd = TerminalSession::OddModes();
  TerminalSession session(&odd, kWindow, [](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Receive();
    terminal.RestoreModes();
    terminal.RestoreModes();  // idempotent
    channel.Send("restored");
    channel.Receive();
    if (terminal.EnterRawMode()) return 1;
    channel.Send("raw again");
    channel.Receive();
    return 0;  // the terminal's destructor gives the modes back
  });
  const termios original = session.InitialModes();
  ASSERT_TRUE(SameModes(original, odd)) << "the session did not start from the odd modes";
  ASSERT_EQ(session.Receive(), "raw");
  ExpectRaw(session.Modes(), original);
  session.Send("restore");
  ASSERT_EQ(session.Receive(), "restored");
  EXPECT_TRUE(SameModes(session.Modes(), original));
  session.Send("again");
  ASSERT_EQ(session.Receive(), "raw again");
  ExpectRaw(session.Modes(), original);
  session.Send("end");
  std::optional<host_test::JobEnd> end = session.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->exited && end->exit_code == 0);
  EXPECT_TRUE(SameModes(session.Modes(), original)) << "the snapshot is the one taken at Open";
}

// Keys typed before raw mode, and keys typed while it is on, survive both changes of mode.
TEST(PosixTerminalTest, TypedAheadKeysSurviveTakingAndGivingBackRawMode) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    channel.Receive();
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    std::string keys = Describe(terminal.ReadKey());
    keys += ", " + Describe(terminal.ReadKey());
    channel.Send(keys);
    if (!WaitForTypedBytes(1)) return 2;
    terminal.RestoreModes();
    if (terminal.EnterRawMode()) return 1;
    channel.Send(Describe(terminal.ReadKey()));
    return 0;
  });
  // Typed while the terminal is still cooked: its echo shows that the bytes are in.
  session.Type("ab");
  std::string echo;
  for (int i = 0; i < 100 && echo.size() < 2; ++i) echo += session.DrainOutput();
  ASSERT_EQ(echo, "ab");
  session.Send("go");
  ASSERT_EQ(session.Receive(), "raw");
  EXPECT_EQ(session.Receive(), "char 97, char 98");
  session.Type("z");
  EXPECT_EQ(session.Receive(), "char 122");
  std::optional<host_test::JobEnd> end = session.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
}

// In raw mode the keys that cooked mode would act on arrive as codes: Ctrl-Z, Ctrl-\, Ctrl-S
// (no flow control), Enter as 13 (no translation), and Backspace as 8.
TEST(PosixTerminalTest, ControlKeysArriveAsTheirCodes) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    std::string keys;
    for (int i = 0; i < 7; ++i) keys += Describe(terminal.ReadKey()) + ";";
    channel.Send(keys);
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  session.Type("\x1a\x1c\x13\x11\r\x7f\xd0\x96");
  EXPECT_EQ(session.Receive(), "char 26;char 28;char 19;char 17;char 13;char 8;char 134;");
  EXPECT_EQ(session.DrainOutput(), "") << "raw mode echoes nothing";
}

TEST(PosixTerminalTest, SizeIsTheWindowsWithEightyByTwentyFiveForZeros) {
  struct Case {
    unsigned short columns, rows;
    const char* size;
  };
  const Case cases[] = {
      {100, 30, "100x30"}, {0, 0, "80x25"}, {0, 40, "80x40"}, {132, 0, "132x25"}, {40, 25, "40x25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TerminalSession session(nullptr, winsize{c.rows, c.columns, 0, 0}, [](JobChannel& channel) {
      PosixTerminal terminal;
      if (terminal.Open()) return 1;
      channel.Send(std::to_string(terminal.Size().columns) + "x" +
                   std::to_string(terminal.Size().rows));
      return 0;
    });
    EXPECT_EQ(session.Receive(), c.size);
  }
}

// A later change of the window's size changes nothing.
TEST(PosixTerminalTest, SizeStaysAsItWasAtStart) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Receive();
    channel.Send(std::to_string(terminal.Size().columns) + "x" +
                 std::to_string(terminal.Size().rows));
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  winsize larger{50, 120, 0, 0};
  ioctl(session.master(), TIOCSWINSZ, &larger);
  session.Send("size?");
  EXPECT_EQ(session.Receive(), "80x24");
}

TEST(PosixTerminalTest, BreakComesFromTheInterruptKeyAndFromSigint) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    for (int round = 0; round < 2; ++round) {
      std::string report = Describe(terminal.ReadKey());
      // The flag stays set until it is taken.
      report.append(" ").append(Describe(terminal.ReadKey()));
      report += terminal.TakeBreak() ? " taken" : " not taken";
      report += terminal.TakeBreak() ? " taken" : " not taken";
      channel.Send(report);
    }
    channel.Send(Describe(terminal.ReadKey()));
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  session.Type("\x03");
  EXPECT_EQ(session.Receive(), "break break taken not taken") << "the interrupt key";
  kill(session.job(), SIGINT);
  EXPECT_EQ(session.Receive(), "break break taken not taken") << "SIGINT sent";
  session.Type("a");
  EXPECT_EQ(session.Receive(), "char 97") << "keys go on after the break is taken";
}

// Signals during the Esc wait neither end it early nor tear the key.
TEST(PosixTerminalTest, EscWaitsItsFiftyMillisecondsThroughSignals) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    struct sigaction nothing {};
    nothing.sa_handler = [](int) {};
    sigemptyset(&nothing.sa_mask);
    sigaction(SIGUSR1, &nothing, nullptr);
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    if (!WaitForTypedBytes(1)) return 2;
    channel.Send("typed");
    auto start = std::chrono::steady_clock::now();
    KeyEvent key = terminal.ReadKey();
    auto waited =
        std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
    channel.Send(Describe(key) + " after " +
                 (waited >= Milliseconds(50) ? "50 ms or more" : "less"));
    if (waited > Milliseconds(2000)) return 3;
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  session.Type("\x1b");
  ASSERT_EQ(session.Receive(), "typed");
  for (int i = 0; i < 8; ++i) {
    kill(session.job(), SIGUSR1);
    std::this_thread::sleep_for(Milliseconds(5));
  }
  EXPECT_EQ(session.Receive(), "char 27 after 50 ms or more");
  std::optional<host_test::JobEnd> end = session.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
}

// A job that waits for a key, reports the event, then (on "end") gives the modes back.
int ReportOneEvent(JobChannel& channel) {
  PosixTerminal terminal;
  if (!TakeTerminal(terminal, channel)) return 1;
  channel.Send(Describe(terminal.ReadKey()));
  channel.Send(Describe(terminal.ReadKey()));
  return 0;
}

TEST(PosixTerminalTest, StopFromOutsideGivesTheModesBackAndContinuingRedraws) {
  const termios odd = TerminalSession::OddModes();
  TerminalSession session(&odd, kWindow, ReportOneEvent);
  const termios original = session.InitialModes();
  ASSERT_EQ(session.Receive(), "raw");
  kill(session.job(), SIGTSTP);
  ASSERT_TRUE(session.WaitUntilStopped()) << "SIGTSTP did not stop the job";
  EXPECT_TRUE(SameModes(session.Modes(), original)) << "stopped with the terminal left raw";
  kill(session.job(), SIGCONT);
  EXPECT_EQ(session.Receive(), "redraw");
  ExpectRaw(session.Modes(), original);
  session.Type("q");
  EXPECT_EQ(session.Receive(), "char 113") << "exactly one redraw, then keys";
}

// SIGSTOP cannot be caught; a shell then gives the terminal its own modes, and the job takes
// raw mode again when it continues.
TEST(PosixTerminalTest, ContinueAfterSigstopTakesRawModeAgain) {
  TerminalSession session(nullptr, kWindow, ReportOneEvent);
  const termios original = session.InitialModes();
  ASSERT_EQ(session.Receive(), "raw");
  kill(session.job(), SIGSTOP);
  ASSERT_TRUE(session.WaitUntilStopped());
  session.SetModes(original);
  kill(session.job(), SIGCONT);
  EXPECT_EQ(session.Receive(), "redraw");
  ExpectRaw(session.Modes(), original);
}

TEST(PosixTerminalTest, HangUpIsReportedPromptlyAndForEver) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    signal(SIGHUP, SIG_IGN);
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    auto start = std::chrono::steady_clock::now();
    std::string report = Describe(terminal.ReadKey());
    for (int i = 0; i < 3; ++i) report.append(" ").append(Describe(terminal.ReadKey()));
    auto waited =
        std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
    report += terminal.Write("x") ? " written" : " write failed";
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    channel.Send(report);
    channel.Send(waited < Milliseconds(2000) ? "prompt" : "slow");
    channel.Send(usage.ru_utime.tv_sec == 0 && usage.ru_utime.tv_usec < 500000 ? "idle" : "busy");
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  session.CloseMaster();
  EXPECT_EQ(session.Receive(), "hangup hangup hangup hangup write failed");
  EXPECT_EQ(session.Receive(), "prompt");
  EXPECT_EQ(session.Receive(), "idle");
}

// A burst far larger than the terminal's buffers blocks in write(2); a signal that interrupts
// it there makes it return part of the burst (or EINTR), and the rest must still follow, once.
TEST(PosixTerminalTest, WriteHandsTheWholeBurstOverThroughSignalsAndShortWrites) {
  std::string burst;
  for (int i = 0; i < 20000; ++i) burst += "Привет, мир\r\n";
  TerminalSession session(nullptr, kWindow, [&burst](JobChannel& channel) {
    struct sigaction nothing {};
    nothing.sa_handler = [](int) {};
    sigemptyset(&nothing.sa_mask);
    sigaction(SIGUSR1, &nothing, nullptr);
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Send(terminal.Write(burst) ? "written" : "failed");
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  // Read slowly, a few kilobytes at a time, and interrupt the blocked writer in between.
  std::string output;
  auto deadline = std::chrono::steady_clock::now() + host_test::kTimeout;
  while (output.size() < burst.size() && std::chrono::steady_clock::now() < deadline) {
    kill(session.job(), SIGUSR1);
    std::this_thread::sleep_for(Milliseconds(1));
    char bytes[4096];
    pollfd terminal{session.master(), POLLIN, 0};
    if (poll(&terminal, 1, 100) == 1) {
      ssize_t count = read(session.master(), bytes, sizeof bytes);
      if (count > 0) output.append(bytes, static_cast<std::size_t>(count));
    }
  }
  EXPECT_TRUE(output == burst) << "bytes lost, repeated or translated: " << output.size()
                               << " bytes of " << burst.size();
  EXPECT_EQ(session.Receive(), "written");
}

TEST(PosixTerminalTest, DiscardPendingKeysDropsWhatWasTypedAhead) {
  TerminalSession session(nullptr, kWindow, [](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    // One key read first, so that the terminal's own buffer holds the rest of that read.
    std::string first = Describe(terminal.ReadKey());
    channel.Send(first);
    if (!WaitForTypedBytes(2)) return 2;
    terminal.DiscardPendingKeys();
    channel.Send(first + ", discarded");
    channel.Send(Describe(terminal.ReadKey()));
    return 0;
  });
  ASSERT_EQ(session.Receive(), "raw");
  session.Type("a\x1b[1");
  ASSERT_EQ(session.Receive(), "char 97");
  session.Type("bc");
  ASSERT_EQ(session.Receive(), "char 97, discarded");
  session.Type("z");
  EXPECT_EQ(session.Receive(), "char 122");
}

TEST(PosixTerminalTest, NoControllingTerminalFailsToOpenWithEnxio) {
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(30);
    setsid();  // a new session has no controlling terminal
    PosixTerminal terminal;
    TerminalFailure failure = terminal.Open();
    _exit(failure && failure.error == ENXIO ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace host
