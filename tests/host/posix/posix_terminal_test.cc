// The terminal on a real pseudo-terminal: the modes taken and given back, keys typed ahead (under
// the terminal's line mode too, and while stopped), the size, the break, the Esc wait under
// signals, stop and continue, the hang-up, the memory for the screen and a window taller than the
// model, whose scroll region is given back. Each test runs its terminal code as the foreground
// job of a session of its own; the job reports back in lines of text on its message line, and
// the test reads the modes from outside.
#include "host/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "host/posix/host.h"
#include "tests/support/posix/address_sanitizer.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/terminal_jobs.h"
#include "textio/console.h"
#include "textio/io_state.h"
#include "textio/screen.h"

namespace host {
namespace {

using posix_test::Describe;
using posix_test::DescribeKeys;
using posix_test::InterruptWith;
using posix_test::Job;
using posix_test::JobChannel;
using posix_test::kAddressSanitizer;
using posix_test::Milliseconds;
using posix_test::OnTerminal;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::SameModes;
using posix_test::TakeTerminal;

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

// The terminal's modes are the job's raw mode, made from the modes it found.
void ExpectRaw(const PtySession& session) {
  const std::optional<termios> now = session.ModesNow();
  ASSERT_TRUE(now.has_value()) << "the terminal's modes cannot be read";
  const termios& modes = *now;
  const termios& original = session.ModesBefore();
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
  PtySession session(OnTerminal([](JobChannel& channel) {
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
  }));
  ASSERT_TRUE(SameModes(session.ModesBefore(), PtySession::OddModes()))
      << "the session did not start from the odd modes";
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  ExpectRaw(session);
  session.SendMessage("restore");
  ASSERT_EQ(session.ReceiveMessage(), "restored");
  EXPECT_TRUE(session.ModesRestored());
  session.SendMessage("again");
  ASSERT_EQ(session.ReceiveMessage(), "raw again");
  ExpectRaw(session);
  session.SendMessage("end");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_TRUE(session.ModesRestored()) << "the snapshot is the one taken at Open";
}

// Keys typed before raw mode, and keys typed while it is on, survive both changes of mode.
TEST(PosixTerminalTest, TypedAheadKeysSurviveTakingAndGivingBackRawMode) {
  PtySession session(OnTerminal([](JobChannel& channel) {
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
  }));
  // Typed while the terminal is still cooked: its echo shows that the bytes are in.
  session.Send("ab");
  std::string echo;
  for (int i = 0; i < 100 && echo.size() < 2; ++i) echo += session.TakeTerminalOutput();
  ASSERT_EQ(echo, "ab");
  session.SendMessage("go");
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  EXPECT_EQ(session.ReceiveMessage(), "char 97, char 98");
  session.Send("z");
  EXPECT_EQ(session.ReceiveMessage(), "char 122");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
}

// In raw mode the keys that cooked mode would act on arrive as codes: Ctrl-Z, Ctrl-\, Ctrl-S
// (no flow control), Enter as 13 (no translation), and Backspace as 8.
TEST(PosixTerminalTest, ControlKeysArriveAsTheirCodes) {
  PtySession session(OnTerminal([](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Send(DescribeKeys(terminal, 7));
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.Send("\x1a\x1c\x13\x11\r\x7f\xd0\x96");
  EXPECT_EQ(session.ReceiveMessage(), "char 26;char 28;char 19;char 17;char 13;char 8;char 134;");
  EXPECT_EQ(session.TakeTerminalOutput(), "") << "raw mode echoes nothing";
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
    PtySession session(OnTerminal(
        [](JobChannel& channel) {
          PosixTerminal terminal;
          if (terminal.Open()) return 1;
          channel.Send(std::to_string(terminal.Size().columns) + "x" +
                       std::to_string(terminal.Size().rows));
          return 0;
        },
        c.columns, c.rows));
    EXPECT_EQ(session.ReceiveMessage(), c.size);
  }
}

// A later change of the window's size changes nothing.
TEST(PosixTerminalTest, SizeStaysAsItWasAtStart) {
  PtySession session(OnTerminal([](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Receive();
    channel.Send(std::to_string(terminal.Size().columns) + "x" +
                 std::to_string(terminal.Size().rows));
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.ResizeWindow(120, 50);
  session.SendMessage("size?");
  EXPECT_EQ(session.ReceiveMessage(), "80x24");
}

TEST(PosixTerminalTest, BreakComesFromTheInterruptKeyAndFromSigint) {
  PtySession session(OnTerminal([](JobChannel& channel) {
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
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.Send("\x03");
  EXPECT_EQ(session.ReceiveMessage(), "break break taken not taken") << "the interrupt key";
  session.Kill(SIGINT);
  EXPECT_EQ(session.ReceiveMessage(), "break break taken not taken") << "SIGINT sent";
  session.Send("a");
  EXPECT_EQ(session.ReceiveMessage(), "char 97") << "keys go on after the break is taken";
}

// Signals during the Esc wait neither end it early nor tear the key.
TEST(PosixTerminalTest, EscWaitsItsFiftyMillisecondsThroughSignals) {
  PtySession session(OnTerminal([](JobChannel& channel) {
    InterruptWith(SIGUSR1);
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
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.Send("\x1b");
  ASSERT_EQ(session.ReceiveMessage(), "typed");
  for (int i = 0; i < 8; ++i) {
    session.Kill(SIGUSR1);
    std::this_thread::sleep_for(Milliseconds(5));
  }
  EXPECT_EQ(session.ReceiveMessage(), "char 27 after 50 ms or more");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
}

// An escape sequence whose read ends after its ESC [ must not expire while its last byte waits
// behind an echo that a slowly reading terminal blocked for longer than the Esc wait. The key
// intake's table has the case; this is the terminal's side of it: when the intake asks, it looks
// for the bytes already waiting before the sequence may expire.
TEST(PosixTerminalTest, SequenceSplitAtAReadBoundaryBehindABlockedOutputIsStillOneKey) {
  // 62 letters and ESC [ fill the terminal's first read of 64 bytes; the A that ends the arrow
  // key comes in the next one.
  const std::string typed = std::string(62, 'x') + "\x1b[A";
  const std::string burst(256 << 10, '.');
  PtySession session(OnTerminal([&](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    if (!WaitForTypedBytes(static_cast<int>(typed.size()))) return 2;
    std::string first = Describe(terminal.ReadKey());
    channel.Send("writing");
    // The echo of the first key, far more than the terminal's buffers hold.
    if (!terminal.Write(burst)) return 3;
    channel.Send(first + ";" + DescribeKeys(terminal, 62));
    channel.Send(Describe(terminal.ReadKey()));
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.StopReadingTerminal();
  session.Send(typed);
  ASSERT_EQ(session.ReceiveMessage(), "writing");
  // The forced pause: the job's write waits for as long as the terminal is not read, here
  // several times the Esc wait.
  std::this_thread::sleep_for(4 * VtKeyParser::kEscapeWait);
  session.ReadTerminalAgain();
  std::string letters;
  for (int i = 0; i < 62; ++i) letters += "char 120;";
  EXPECT_EQ(session.ReceiveMessage(), letters + "none;") << "the arrow key is one key";
  session.Send("z");
  EXPECT_EQ(session.ReceiveMessage(), "char 122") << "no byte of the arrow key is left over";
}

// A job that waits for a key, reports the event, then (on "end") gives the modes back.
int ReportOneEvent(JobChannel& channel) {
  PosixTerminal terminal;
  if (!TakeTerminal(terminal, channel)) return 1;
  channel.Send(Describe(terminal.ReadKey()));
  channel.Send(Describe(terminal.ReadKey()));
  return 0;
}

// Any of the three stop signals sent from outside: the modes given back while stopped, and the
// stop by the very signal that came, so that the shell names it ("Stopped (tty output)").
TEST(PosixTerminalTest, StopFromOutsideGivesTheModesBackAndContinuingRedraws) {
  for (const int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop_signal));
    PtySession session(OnTerminal(ReportOneEvent));
    ASSERT_EQ(session.ReceiveMessage(), "raw");
    session.Kill(stop_signal);
    const ProgramEnd stopped = session.WaitStopped();
    ASSERT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
    EXPECT_EQ(stopped.signal, stop_signal);
    EXPECT_TRUE(session.ModesRestored()) << "stopped with the terminal left raw";
    session.Kill(SIGCONT);
    EXPECT_EQ(session.ReceiveMessage(), "redraw");
    ExpectRaw(session);
    session.Send("q");
    EXPECT_EQ(session.ReceiveMessage(), "char 113") << "exactly one redraw, then keys";
  }
}

// A shell's bg continues the stopped job in the background, where taking raw mode again makes
// the kernel send SIGTTOU: the job stops by it, with the modes as found, instead of asking again
// and again; a background job that has not taken the terminal yet stops the same way. fg then
// brings it back to raw mode and a redraw.
TEST(PosixTerminalTest, ContinuedInTheBackgroundItStopsUntilBroughtBack) {
  for (const bool taken_before : {true, false}) {
    SCOPED_TRACE(taken_before ? "stopped, then bg" : "started in the background");
    PtySession session(OnTerminal([](JobChannel& channel) {
      PosixTerminal terminal;
      // Past its own move into the foreground, so that the test's move comes after it.
      channel.Send("ready");
      channel.Receive();
      if (!TakeTerminal(terminal, channel)) return 1;
      channel.Send(Describe(terminal.ReadKey()));
      channel.Send(Describe(terminal.ReadKey()));
      return 0;
    }));
    ASSERT_EQ(session.ReceiveMessage(), "ready");
    if (taken_before) {
      session.SendMessage("take");
      ASSERT_EQ(session.ReceiveMessage(), "raw");
      session.Kill(SIGTSTP);
      ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
      session.MoveToBackground();
      session.Kill(SIGCONT);
    } else {
      session.MoveToBackground();
      session.SendMessage("take");
    }
    const ProgramEnd stopped = session.WaitStopped();
    ASSERT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
    EXPECT_EQ(stopped.signal, SIGTTOU);
    EXPECT_TRUE(session.ModesRestored()) << "raw mode taken from the background";
    session.MoveToForeground();
    session.Kill(SIGCONT);
    if (!taken_before) {
      ASSERT_EQ(session.ReceiveMessage(), "raw");
    }
    EXPECT_EQ(session.ReceiveMessage(), "redraw");
    ExpectRaw(session);
    session.Send("q");
    EXPECT_EQ(session.ReceiveMessage(), "char 113");
  }
}

// SIGSTOP cannot be caught; a shell then gives the terminal its own modes, and the job takes
// raw mode again when it continues.
TEST(PosixTerminalTest, ContinueAfterSigstopTakesRawModeAgain) {
  PtySession session(OnTerminal(ReportOneEvent));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.Kill(SIGSTOP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.SetModes(session.ModesBefore());
  session.Kill(SIGCONT);
  EXPECT_EQ(session.ReceiveMessage(), "redraw");
  ExpectRaw(session);
}

// Every continue took the bytes waiting then as typed under the line mode, so a Ctrl-J typed
// while SIGSTOP held the job, the terminal raw all along, counted as Enter. Only a stop that gave
// the modes back (SIGTSTP: the keys typed while stopped keep their Enters, in the tests of the
// keys typed under the line mode) has the line mode's Enters, as line feeds, among the bytes
// waiting.
TEST(PosixTerminalTest, KeysTypedInRawModeBeforeAContinueKeepTheirCodes) {
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped by SIGSTOP" : "a SIGCONT with no stop");
    PtySession session(OnTerminal([](JobChannel& channel) {
      PosixTerminal terminal;
      if (!TakeTerminal(terminal, channel)) return 1;
      channel.Receive();
      channel.Send(Describe(terminal.ReadKey()));
      channel.Send(DescribeKeys(terminal, 4));
      return 0;
    }));
    ASSERT_EQ(session.ReceiveMessage(), "raw");
    ASSERT_NE(session.ModesBefore().c_iflag & ICRNL, 0u) << "the modes found turn CR into LF";
    if (stopped) {
      session.Kill(SIGSTOP);
      ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
    }
    // A Ctrl-J and an Enter, typed while the job is not reading.
    session.Send("c\nd\r");
    ASSERT_TRUE(session.WaitInputQueued(4));
    session.Kill(SIGCONT);
    session.SendMessage("read");
    EXPECT_EQ(session.ReceiveMessage(), "redraw");
    EXPECT_EQ(session.ReceiveMessage(), "char 99;char 10;char 100;char 13;");
  }
}

// The hang-up ends the wait for a key, and every read after it answers at once, without waiting
// for anything; writing fails, and nothing spins. The kernel marks the terminal's other side
// closed, which wakes the reader, before it has hung the terminal up: until the test's close has
// returned, a write may still be taken. The job writes only once the test says so.
TEST(PosixTerminalTest, HangUpIsReportedPromptlyAndForEver) {
  PtySession session(OnTerminal([](JobChannel& channel) {
    signal(SIGHUP, SIG_IGN);
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    std::string report = Describe(terminal.ReadKey());
    if (channel.Receive() != "hung up") return 1;
    // A wait, however short, is a voluntary switch away from the job.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < 3; ++i) report.append(" ").append(Describe(terminal.ReadKey()));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    report += terminal.Write("x") ? " written" : " write failed";
    // A spin on a terminal that has gone is mostly system calls: both times count.
    const auto busy = std::chrono::seconds(after.ru_utime.tv_sec + after.ru_stime.tv_sec) +
                      std::chrono::microseconds(after.ru_utime.tv_usec + after.ru_stime.tv_usec);
    channel.Send(report);
    channel.Send(after.ru_nvcsw == before.ru_nvcsw ? "at once" : "waited");
    channel.Send(busy < Milliseconds(500) ? "idle" : "busy");
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.CloseMaster();
  session.SendMessage("hung up");
  EXPECT_EQ(session.ReceiveMessage(), "hangup hangup hangup hangup write failed");
  EXPECT_EQ(session.ReceiveMessage(), "at once");
  EXPECT_EQ(session.ReceiveMessage(), "idle");
}

// A burst far larger than the terminal's buffers blocks in write(2); a signal that interrupts
// it there makes it return part of the burst (or EINTR), and the rest must still follow, once.
TEST(PosixTerminalTest, WriteHandsTheWholeBurstOverThroughSignalsAndShortWrites) {
  std::string burst;
  for (int i = 0; i < 20000; ++i) burst += "Привет, мир\r\n";
  PtySession session(OnTerminal([&burst](JobChannel& channel) {
    InterruptWith(SIGUSR1);
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Send(terminal.Write(burst) ? "written" : "failed");
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  // Read slowly, a few kilobytes at a time, and interrupt the blocked writer in between.
  std::string output;
  auto deadline = std::chrono::steady_clock::now() + posix_test::kDefaultTimeout;
  while (output.size() < burst.size() && std::chrono::steady_clock::now() < deadline) {
    session.Kill(SIGUSR1);
    std::this_thread::sleep_for(Milliseconds(1));
    output += session.TakeTerminalOutput(Milliseconds(0));
  }
  EXPECT_TRUE(output == burst) << "bytes lost, repeated or translated: " << output.size()
                               << " bytes of " << burst.size();
  EXPECT_EQ(session.ReceiveMessage(), "written");
}

// The break during a write that a terminal which has stopped reading blocked waited until the
// terminal read again, because the write went on after the interruption. The rest of the write
// is given up instead, the break follows, and the break stop's "^C" is handed over without
// waiting. What the terminal had been handed before the break still reaches it whole: the
// interrupt key must not throw away the output queued for it (NOFLSH).
TEST(PosixTerminalTest, BreakWhileTheOutputIsBlockedGivesUpTheRestOfTheWrite) {
  // Numbered pieces, so that a part of the burst lost from its middle shows.
  std::string burst;
  for (int piece = 0; burst.size() < (256u << 10); ++piece) {
    burst += std::to_string(1000000 + piece) + ".";
  }
  PtySession session(OnTerminal([&](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Receive();
    channel.Send("writing");
    std::string report = terminal.Write(burst) ? "handed over" : "write failed";
    channel.Send(report + ", " + Describe(terminal.ReadKey()));
    if (!terminal.TakeBreak()) return 2;
    terminal.DiscardPendingKeys();
    channel.Send(terminal.Write("^C\r\n") ? "^C handed over" : "^C failed");
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.StopReadingTerminal();
  session.SendMessage("write");
  ASSERT_EQ(session.ReceiveMessage(), "writing");
  session.Send("\x03");
  EXPECT_EQ(session.ReceiveMessage(), "handed over, break")
      << "the write waits for the terminal to read";
  EXPECT_EQ(session.ReceiveMessage(), "^C handed over");
  session.ReadTerminalAgain();
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  const std::string output = session.TakeTerminalOutput();
  // The burst's part, then what fitted of the break stop's "^C" (it never waits for room).
  const std::size_t burst_part = std::min(output.find('^'), output.size());
  EXPECT_LT(burst_part, burst.size()) << "the rest is given up";
  EXPECT_TRUE(output.compare(0, burst_part, burst, 0, burst_part) == 0)
      << "the " << burst_part << " bytes of the burst that arrived are not its first ones";
  EXPECT_EQ(output.substr(burst_part), std::string("^C\r\n").substr(0, output.size() - burst_part));
}

// A stop request while a write waited for a terminal that had stopped reading was taken only
// once the output drained. It stops the process at once, with the modes given back, and the
// rest of the write is given up for a redraw of the model, which holds what it would have drawn:
// the next hand-over draws the whole image, or else the key wait asks for the redraw.
TEST(PosixTerminalTest, StopWhileTheOutputIsBlockedStopsAtOnceAndRedrawsAfter) {
  const std::string burst(256 << 10, '.');
  for (const bool hand_over_next : {false, true}) {
    SCOPED_TRACE(hand_over_next ? "a hand-over next" : "the key wait next");
    PtySession session(OnTerminal([&](JobChannel& channel) {
      PosixTerminal terminal;
      if (!TakeTerminal(terminal, channel)) return 1;
      channel.Receive();
      channel.Send("writing");
      std::string report = terminal.Write(burst) ? "handed over" : "write failed";
      if (hand_over_next) {
        // The model after one more letter: "A" at the top left.
        Cell cells[80 * 24];
        cells[0].character = 'A';
        const ScreenChange letter{ScreenChange::Kind::kDraw, cells[0], {0, 0}};
        const ScreenImage image{80, 24, cells, {1, 0}};
        report += terminal.Show({{&letter, 1}, image}) ? ", shown" : ", show failed";
      }
      channel.Send(report);
      KeyEvent key;
      do {
        key = terminal.ReadKey();
        channel.Send(Describe(key));
      } while (key.kind == KeyEvent::Kind::kRedraw);
      return 0;
    }));
    ASSERT_EQ(session.ReceiveMessage(), "raw");
    session.StopReadingTerminal();
    session.SendMessage("write");
    ASSERT_EQ(session.ReceiveMessage(), "writing");
    session.Kill(SIGTSTP);
    // The terminal is still not read: the stop must not wait for it.
    ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped)
        << "the stop waited for the output";
    EXPECT_TRUE(session.ModesRestored()) << "stopped with the terminal left raw";
    session.ReadTerminalAgain();
    static_cast<void>(session.TakeTerminalOutput());
    session.Kill(SIGCONT);
    if (hand_over_next) {
      EXPECT_EQ(session.ReceiveMessage(), "handed over, shown");
      // The whole screen: erased, its one row drawn, the cursor after the letter.
      EXPECT_EQ(session.TakeTerminalOutput(), "\x1b[H\x1b[2J\x1b[1;1HA\x1b[1;2H");
    } else {
      EXPECT_EQ(session.ReceiveMessage(), "handed over");
      EXPECT_EQ(session.ReceiveMessage(), "redraw");
    }
    ExpectRaw(session);
    session.Send("q");
    EXPECT_EQ(session.ReceiveMessage(), "char 113") << "exactly one redraw, then keys";
    const ProgramEnd end = session.WaitExit();
    EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  }
}

TEST(PosixTerminalTest, DiscardPendingKeysDropsWhatWasTypedAhead) {
  PtySession session(OnTerminal([](JobChannel& channel) {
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
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.Send("a\x1b[1");
  ASSERT_EQ(session.ReceiveMessage(), "char 97");
  session.Send("bc");
  ASSERT_EQ(session.ReceiveMessage(), "char 97, discarded");
  session.Send("z");
  EXPECT_EQ(session.ReceiveMessage(), "char 122");
}

TEST(PosixTerminalTest, NoControllingTerminalFailsToOpenWithEnxio) {
  PtyOptions options;
  options.controlling_terminal = false;  // a new session, and no terminal for it
  options.job = [](JobChannel&) {
    PosixTerminal terminal;
    TerminalFailure failure = terminal.Open();
    return failure && failure.error == ENXIO ? 0 : 1;
  };
  PtySession session(options);
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
}

// `job` on a terminal whose window is the largest the screen model keeps, 2048 x 1024. Only the
// bytes it is sent matter here, so the emulator reading them keeps a screen of the usual size.
PtyOptions OnTheLargestWindow(Job job) {
  PtyOptions options = OnTerminal(std::move(job), 2048, 1024);
  options.screen_columns = 80;
  options.screen_rows = 25;
  return options;
}

// --- Keys typed under the terminal's line mode ---------------------------------------------------

// Typed before raw mode is taken, under modes that turn CR into LF, the Enter key arrives as a
// line feed: it is still Enter, also where a continue comes before the keys are read (raw mode
// taken again finds raw mode, and the keys typed before it still wait first). Where the modes
// found do not translate, a line feed typed is a Ctrl-J and stays 10. Once raw mode is on, a
// Ctrl-J is 10 whatever the modes found.
TEST(PosixTerminalTest, LineFeedsTypedBeforeRawModeAreEnterWhereTheModesTurnedCrIntoLf) {
  struct Case {
    const char* what;
    bool crnl;
    bool continued;
    std::string typed;
    std::string keys;
  };
  const Case cases[] = {
      {"CR turned into LF", true, false, "1\rab\r", "char 49;char 13;char 97;char 98;char 13;"},
      {"CR turned into LF, a continue before they are read", true, true, "1\rab\r",
       "char 49;char 13;char 97;char 98;char 13;"},
      {"no translation", false, false, "1\nab\n", "char 49;char 10;char 97;char 98;char 10;"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    PtyOptions options = OnTerminal([&test](JobChannel& channel) {
      channel.Receive();
      PosixTerminal terminal;
      if (!TakeTerminal(terminal, channel)) return 1;
      if (test.continued) {
        channel.Receive();
        channel.Send(Describe(terminal.ReadKey()));
      }
      channel.Send(DescribeKeys(terminal, 5));
      channel.Send(DescribeKeys(terminal, 2));
      return 0;
    });
    options.modes = PtySession::DefaultModes();
    if (test.crnl) {
      options.modes->c_iflag |= ICRNL;
    } else {
      options.modes->c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    }
    PtySession session(options);
    session.Send(test.typed);
    // The cooked terminal's echo shows that the typed bytes have reached its input queue.
    ASSERT_TRUE(session.WaitTerminalBytes("ab"));
    session.SendMessage("go");
    ASSERT_EQ(session.ReceiveMessage(), "raw");
    if (test.continued) {
      session.Kill(SIGCONT);
      session.SendMessage("read");
      EXPECT_EQ(session.ReceiveMessage(), "redraw");
    }
    EXPECT_EQ(session.ReceiveMessage(), test.keys);
    // Typed to the running program: a Ctrl-J is code 10, an Enter 13.
    session.Send("\n\r");
    EXPECT_EQ(session.ReceiveMessage(), "char 10;char 13;");
  }
}

// Where the terminal stops writes from the background (TOSTOP), a write of a job moved to the
// background meets the kernel's SIGTTOU: the job stops by it with the modes given back, instead
// of writing again and again, and once back in the foreground the rest of the write is given up
// for a redraw.
TEST(PosixTerminalTest, AWriteFromTheBackgroundStopsUntilBroughtBack) {
  PtyOptions options = OnTerminal([](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Receive();
    channel.Send(terminal.Write("written in the background") ? "written" : "write failed");
    channel.Send(Describe(terminal.ReadKey()));
    channel.Send(Describe(terminal.ReadKey()));
    return 0;
  });
  options.modes = PtySession::DefaultModes();
  options.modes->c_lflag |= TOSTOP;
  PtySession session(options);
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  session.MoveToBackground();
  session.SendMessage("write");
  const ProgramEnd stopped = session.WaitStopped();
  ASSERT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
  EXPECT_EQ(stopped.signal, SIGTTOU);
  EXPECT_TRUE(session.ModesRestored());
  session.MoveToForeground();
  session.Kill(SIGCONT);
  EXPECT_EQ(session.ReceiveMessage(), "written");
  EXPECT_EQ(session.ReceiveMessage(), "redraw") << "the screen owes a redraw";
  ExpectRaw(session);
  session.Send("q");
  EXPECT_EQ(session.ReceiveMessage(), "char 113");
}

// More than one read's worth typed under the line mode, part of it read, then a stop and a
// continue: the bytes still waiting are counted afresh as the line mode's, not added to what the
// first count left, so a Ctrl-J typed to the running program after them stays code 10.
TEST(PosixTerminalTest, AContinueAfterAPartReadCountsTheLineModesBytesAfresh) {
  constexpr int kTyped = 100;  // 99 letters and an Enter, over one read's 64 bytes
  PtyOptions options = OnTerminal([](JobChannel& channel) {
    channel.Receive();
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Send(DescribeKeys(terminal, 64));
    channel.Receive();
    channel.Send(Describe(terminal.ReadKey()));
    channel.Send(DescribeKeys(terminal, kTyped - 64));
    channel.Send(DescribeKeys(terminal, 1));
    return 0;
  });
  options.modes = PtySession::DefaultModes();
  options.modes->c_iflag |= ICRNL;
  PtySession session(options);
  session.Send(std::string(kTyped - 1, 'a') + "\r");
  ASSERT_TRUE(session.WaitInputQueued(kTyped));
  session.SendMessage("go");
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  std::string letters;
  for (int i = 0; i < 64; ++i) letters += "char 97;";
  ASSERT_EQ(session.ReceiveMessage(), letters);
  // The stop is taken at the next key wait, with the rest of the typed bytes still unread.
  session.Kill(SIGTSTP);
  session.SendMessage("read on");
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.Kill(SIGCONT);
  EXPECT_EQ(session.ReceiveMessage(), "redraw");
  letters.clear();
  for (int i = 64; i < kTyped - 1; ++i) letters += "char 97;";
  EXPECT_EQ(session.ReceiveMessage(), letters + "char 13;");
  session.Send("\n");
  EXPECT_EQ(session.ReceiveMessage(), "char 10;");
}

// Typed while the program is stopped, at the terminal in its own modes again: the Enters stay
// Enters once the program continues, and keys typed after that are raw again.
TEST(PosixTerminalTest, KeysTypedWhileStoppedKeepTheirEnters) {
  PtySession session(OnTerminal([](JobChannel& channel) {
    PosixTerminal terminal;
    if (!TakeTerminal(terminal, channel)) return 1;
    channel.Send(Describe(terminal.ReadKey()));
    channel.Send(DescribeKeys(terminal, 4));
    channel.Send(DescribeKeys(terminal, 1));
    return 0;
  }));
  ASSERT_EQ(session.ReceiveMessage(), "raw");
  ASSERT_NE(session.ModesBefore().c_iflag & ICRNL, 0u) << "the modes found turn CR into LF";
  session.Kill(SIGTSTP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped)
      << "SIGTSTP did not stop the job";
  ASSERT_TRUE(session.ModesRestored());
  // The echo of the stopped job's terminal shows that the keys have reached its input queue.
  const std::size_t echo_from = session.TerminalBytes().size();
  session.Send("x\ry\r");
  ASSERT_TRUE(session.WaitTerminalBytes("y", echo_from));
  session.Kill(SIGCONT);
  EXPECT_EQ(session.ReceiveMessage(), "redraw");
  EXPECT_EQ(session.ReceiveMessage(), "char 120;char 13;char 121;char 13;");
  session.Send("\n");
  EXPECT_EQ(session.ReceiveMessage(), "char 10;");
}

// --- Memory for the screen ----------------------------------------------------------------------

// The address space the process has mapped now.
rlim_t AddressSpaceNow() {
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

bool LimitAddressSpace(rlim_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The largest screen, 2048 x 1024 cells, needs some megabytes that a process under a tight
// limit on its address space does not get: the terminal's room for drawing it (which the host
// opening finds missing) or the model's cells (which the console's start finds missing). Either
// says so in one line and leaves the terminal as it was, instead of the uncaught allocation
// failure that ended the program by SIGABRT.
TEST(PosixTerminalTest, NotEnoughMemoryForTheScreenIsOneLineAndTheTerminalAsFound) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps its own memory past any limit";
  for (const bool host_opens : {false, true}) {
    SCOPED_TRACE(host_opens ? "the model's cells" : "the terminal's room");
    PtySession session(OnTheLargestWindow([host_opens](JobChannel& channel) {
      if (!host_opens && !LimitAddressSpace(AddressSpaceNow() + (2u << 20))) return 2;
      PosixHost posix_host;
      if (!posix_host.Open()) {
        channel.Send("refused");
        return 1;
      }
      if (!LimitAddressSpace(AddressSpaceNow() + (1u << 20))) return 2;
      textio::IoState io;
      textio::Console console(posix_host.terminal(), posix_host.process(), io);
      console.StartConsole();
      channel.Send("started");
      return 0;
    }));
    if (!host_opens) {
      EXPECT_EQ(session.ReceiveMessage(), "refused");
    }
    const ProgramEnd end = session.WaitExit();
    EXPECT_TRUE(end.ExitedWith(1)) << end.Describe();
    EXPECT_EQ(session.Stderr(),
              "vigenere: not enough memory for the screen: Cannot allocate memory\n");
    EXPECT_TRUE(session.ModesRestored()) << "the odd modes the session starts in";
    EXPECT_EQ(session.TakeTerminalOutput(), "") << "nothing is drawn";
  }
}

// Wherever the terminal opens under a limit, a redraw of the largest screen full of the longest
// glyphs needs nothing more; the model's cells are there, or Reset says they are not.
TEST(PosixTerminalTest, WhereTheTerminalOpensARedrawNeedsNoMoreMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps its own memory past any limit";
  PtySession session(OnTheLargestWindow([](JobChannel& channel) {
    const rlim_t start = AddressSpaceNow();
    // The smallest limit, in steps of 64 KiB, at which the terminal opens and the model fits.
    for (rlim_t extra = 1u << 20; extra < (64u << 20); extra += 64u << 10) {
      if (!LimitAddressSpace(start + extra)) return 2;
      PosixTerminal terminal;
      if (terminal.Open()) continue;
      try {
        textio::Screen screen;
        if (!screen.Reset(terminal.Size().columns, terminal.Size().rows)) continue;
        // Box drawing: three bytes each in UTF-8, the longest glyphs there are.
        for (int cell = 0; cell + 1 < screen.columns() * screen.rows(); ++cell) {
          screen.Put(0xB0);
          if (screen.changes().size() > 256) screen.ForgetChanges();
        }
        channel.Send("model fits");
        channel.Send(terminal.Redraw(screen.Image()) ? "redrawn" : "redraw failed");
      } catch (const std::bad_alloc&) {
        channel.Send("out of memory");
      }
      return 0;
    }
    channel.Send("never opened");
    return 0;
  }));
  EXPECT_EQ(session.ReceiveMessage(), "model fits");
  // The redraw's six megabytes go through the terminal, which the wait for the answer reads.
  EXPECT_EQ(session.ReceiveMessage(), "redrawn");
}

// --- A window taller than the model -------------------------------------------------------------

// Giving the terminal back gives it the whole window as the scroll region again, with the
// cursor saved and put back around the change, at a stop as at the end, where an erase of the
// display has set the region. Before the first erase there is no region to give back (the
// program ended before it drew anything: no memory for its screen, say).
TEST(PosixTerminalTest, GivingTheTerminalBackResetsTheScrollRegionWhereItWasKept) {
  struct Case {
    int window_rows;
    bool drawn;
    std::string erase;
    std::string given_back;
  };
  const Case cases[] = {{1100, true, "\x1b[1;1024r\x1b[H\x1b[2J",
                         "\x1b"
                         "7\x1b[r\x1b"
                         "8"},
                        {1100, false, "", ""},
                        {24, true, "\x1b[H\x1b[2J", ""}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.window_rows << (test.drawn ? ", drawn" : ""));
    PtySession session(OnTerminal(
        [](JobChannel& channel) {
          PosixTerminal terminal;
          if (!TakeTerminal(terminal, channel)) return 1;
          if (channel.Receive() == "erase") {
            textio::Screen screen(terminal.Size().columns, terminal.Size().rows);
            screen.Clear();
            channel.Send(terminal.Show({screen.changes(), screen.Image()}) ? "erased" : "failed");
            channel.Receive();
          }
          PosixTerminal::RestoreModes();
          channel.Send("given back");
          channel.Receive();
          return 0;
        },
        100, test.window_rows));
    ASSERT_EQ(session.ReceiveMessage(), "raw");
    EXPECT_EQ(session.TakeTerminalOutput(), "") << "nothing before the first erase";
    if (test.drawn) {
      session.SendMessage("erase");
      ASSERT_EQ(session.ReceiveMessage(), "erased");
      EXPECT_EQ(session.TakeTerminalOutput(), test.erase);
    }
    session.SendMessage("give back");
    ASSERT_EQ(session.ReceiveMessage(), "given back");
    EXPECT_EQ(session.TakeTerminalOutput(), test.given_back);
    EXPECT_TRUE(session.ModesRestored());
    session.SendMessage("end");
    const ProgramEnd end = session.WaitExit();
    ASSERT_TRUE(end.ExitedWith(0)) << end.Describe();
    EXPECT_EQ(session.TakeTerminalOutput(), "") << "given back once";
  }
}

}  // namespace
}  // namespace host
