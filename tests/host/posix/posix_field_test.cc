// The host in the situations users met it in: keys typed before the program took the terminal
// (at start, and while it was stopped), a screen that does not fit in memory, and a window taller
// than the screen model. Each pseudo-terminal test runs its code as the foreground job of a
// session of its own and reports back in lines of text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "host/posix/host.h"
#include "host/posix/terminal.h"
#include "tests/support/posix/address_sanitizer.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/terminal_jobs.h"
#include "textio/screen.h"

namespace host {
namespace {

using posix_test::Describe;
using posix_test::DescribeKeys;
using posix_test::Job;
using posix_test::JobChannel;
using posix_test::kAddressSanitizer;
using posix_test::OnTerminal;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::TakeTerminal;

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
// line feed: it is still Enter. Where the modes found do not translate, a line feed typed is a
// Ctrl-J and stays 10. Once raw mode is on, a Ctrl-J is 10 whatever the modes found.
TEST(PosixFieldTest, LineFeedsTypedBeforeRawModeAreEnterWhereTheModesTurnedCrIntoLf) {
  struct Case {
    const char* what;
    bool crnl;
    std::string typed;
    std::string keys;
  };
  const Case cases[] = {
      {"CR turned into LF", true, "1\rab\r", "char 49;char 13;char 97;char 98;char 13;"},
      {"no translation", false, "1\nab\n", "char 49;char 10;char 97;char 98;char 10;"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    PtyOptions options = OnTerminal([](JobChannel& channel) {
      channel.Receive();
      PosixTerminal terminal;
      if (!TakeTerminal(terminal, channel)) return 1;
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
    EXPECT_EQ(session.ReceiveMessage(), test.keys);
    // Typed to the running program: a Ctrl-J is code 10, an Enter 13.
    session.Send("\n\r");
    EXPECT_EQ(session.ReceiveMessage(), "char 10;char 13;");
  }
}

// Typed while the program is stopped, at the terminal in its own modes again: the Enters stay
// Enters once the program continues, and keys typed after that are raw again.
TEST(PosixFieldTest, KeysTypedWhileStoppedKeepTheirEnters) {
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

// The largest model, 2048 x 1024 cells, needs some megabytes that a process under a tight limit
// on its address space does not get: the host says so in one line and leaves the terminal as it
// was, instead of the uncaught allocation failure that ended the program by SIGABRT.
TEST(PosixFieldTest, NotEnoughMemoryForTheScreenIsOneLineAndTheTerminalAsFound) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps its own memory past any limit";
  PtySession session(OnTheLargestWindow([](JobChannel& channel) {
    if (!LimitAddressSpace(AddressSpaceNow() + (2u << 20))) return 2;
    PosixHost posix_host;
    channel.Send(posix_host.Open() ? "opened" : "refused");
    return 0;
  }));
  EXPECT_EQ(session.ReceiveMessage(), "refused");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_EQ(session.Stderr(),
            "vigenere: not enough memory for the screen: Cannot allocate memory\n");
  EXPECT_TRUE(session.ModesRestored()) << "the odd modes the session starts in";
  EXPECT_EQ(session.TakeTerminalOutput(), "") << "nothing is drawn";
}

// Wherever the terminal opens under a limit, the memory it found is there: the largest screen
// model fits, and a redraw of a screen full of the longest glyphs needs nothing more.
TEST(PosixFieldTest, WhereTheTerminalOpensTheScreenFits) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps its own memory past any limit";
  PtySession session(OnTheLargestWindow([](JobChannel& channel) {
    const rlim_t start = AddressSpaceNow();
    // The smallest limit, in steps of 64 KiB, at which the terminal opens.
    for (rlim_t extra = 1u << 20; extra < (64u << 20); extra += 64u << 10) {
      if (!LimitAddressSpace(start + extra)) return 2;
      PosixTerminal terminal;
      if (terminal.Open()) continue;
      try {
        textio::Screen screen;
        screen.Reset(terminal.Size().columns, terminal.Size().rows);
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
// cursor saved and put back around the change, at a stop as at the end.
TEST(PosixFieldTest, GivingTheTerminalBackResetsTheScrollRegionWhereItWasKept) {
  struct Case {
    int window_rows;
    std::string given_back;
  };
  const Case cases[] = {{1100,
                         "\x1b"
                         "7\x1b[r\x1b"
                         "8"},
                        {24, ""}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.window_rows);
    PtySession session(OnTerminal(
        [](JobChannel& channel) {
          PosixTerminal terminal;
          if (!TakeTerminal(terminal, channel)) return 1;
          channel.Receive();
          PosixTerminal::RestoreModes();
          channel.Send("given back");
          channel.Receive();
          return 0;
        },
        100, test.window_rows));
    ASSERT_EQ(session.ReceiveMessage(), "raw");
    EXPECT_EQ(session.TakeTerminalOutput(), "") << "nothing before the first erase";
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
