// The real program as a shell job at awkward moments: its terminal input ends while it waits
// for a line, for an Esc to be alone, in the middle of a character or while it is stopped; and
// it is stopped and continued in the middle of a line, during the Esc wait, with keys typed
// while it was stopped, and twice in a row. Input that ends ends the program within a second,
// having used almost no CPU; a stop gives the terminal its own modes back, a continue takes raw
// mode again, and the dialogue goes on where it was.
#include <gmock/gmock.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"

namespace e2e::vigenere {
namespace {

using posix_test::kDefaultTimeout;
using posix_test::Milliseconds;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::WriteFile;

using Clock = std::chrono::steady_clock;

// A program that waited without spinning has used next to nothing, whatever the machine.
constexpr double kAlmostNoCpuSeconds = 0.25;

PtyOptions ShellJob() {
  PtyOptions options = Options();
  options.as_shell_job = true;
  return options;
}

TEST(InputEndTest, EndOfInputWhileWaitingEndsTheProgramWithinASecondUsingAlmostNoCpu) {
  struct Case {
    const char* moment;
    std::function<testing::AssertionResult(PtySession&)> reach;
  };
  const Case cases[] = {
      {"at the menu prompt", [](PtySession&) { return testing::AssertionSuccess(); }},
      {"typing the key line",
       [](PtySession& session) {
         session.Send("1\rlem");
         return session.WaitRow(10, "lem");
       }},
      {"waiting for the plaintext",
       [](PtySession& session) {
         WriteFile(session.PathOf("v_key.txt"), "LEMON");
         session.Send("2\r");
         return session.WaitRow(9, kPlaintextPrompt);
       }},
      {"waiting for the closing Enter",
       [](PtySession& session) {
         session.Send("4\r");
         return session.WaitRow(8, kClosing);
       }},
      {"waiting to see whether an Esc is alone",
       [](PtySession& session) {
         session.Send("12");
         testing::AssertionResult typed = session.WaitRow(7, Prompt("12"));
         session.Send("\x1b");
         return typed;
       }},
      {"in the middle of a character",
       [](PtySession& session) {
         session.Send("\xd0");
         return testing::AssertionSuccess();
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.moment);
    PtySession session(ShellJob());
    ASSERT_TRUE(AtFirstPrompt(session));
    ASSERT_TRUE(test.reach(session));
    const Clock::time_point closed = Clock::now();
    session.CloseMaster();
    const ProgramEnd end = session.WaitExit(Milliseconds(1000));
    EXPECT_TRUE(end.ExitedWith(129)) << end.Describe();
    EXPECT_LT(Clock::now() - closed, std::chrono::milliseconds(1100));
    EXPECT_LT(end.cpu_seconds, kAlmostNoCpuSeconds);
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_EQ(session.Stderr(), "");
  }
}

// A shell whose terminal hangs up sends its stopped jobs SIGHUP and SIGCONT; a job's leader
// that ignores the hang-up leaves the program to find the end of its input once it continues.
TEST(InputEndTest, EndOfInputWhileStoppedEndsTheProgramOnceItContinues) {
  PtySession session(ShellJob());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("1\rkey");
  ASSERT_TRUE(session.WaitRow(10, "key"));
  session.Kill(SIGTSTP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.CloseMaster();
  session.Kill(SIGCONT);
  const ProgramEnd end = session.WaitExit(Milliseconds(1000));
  EXPECT_TRUE(end.ExitedWith(129)) << end.Describe();
  EXPECT_LT(end.cpu_seconds, kAlmostNoCpuSeconds);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(ReadFile(session.PathOf("v_key.txt")), std::nullopt);
}

// Whether the terminal is in the program's raw mode: no echo, no line editing, no flow control.
bool IsRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | IEXTEN)) == 0 && (modes.c_iflag & (IXON | ICRNL)) == 0 &&
         (modes.c_oflag & OPOST) == 0 && (modes.c_lflag & ISIG) != 0;
}

testing::AssertionResult BecomesRaw(const PtySession& session) {
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (Clock::now() < deadline) {
    const std::optional<termios> modes = session.ModesNow();
    if (modes && IsRaw(*modes)) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return testing::AssertionFailure() << "the terminal did not go back to raw mode";
}

// Stops the program, checks that the terminal has its own modes while it is stopped, lets
// `while_stopped` act, continues it and waits for raw mode.
testing::AssertionResult StopAndContinue(PtySession& session,
                                         const std::function<void()>& while_stopped = {}) {
  session.Kill(SIGTSTP);
  const ProgramEnd stopped = session.WaitStopped();
  if (stopped.kind != ProgramEnd::Kind::kStopped) {
    return testing::AssertionFailure() << "not stopped: " << stopped.Describe();
  }
  if (testing::AssertionResult modes = session.ModesRestored(); !modes) {
    return testing::AssertionFailure() << "while stopped: " << modes.message();
  }
  if (while_stopped) while_stopped();
  session.Kill(SIGCONT);
  return BecomesRaw(session);
}

TEST(StopTest, StoppedAndContinuedAtAnyMomentTheDialogueGoesOn) {
  struct Case {
    const char* moment;
    std::function<void(PtySession&)> play;  // ends with "lemon" typed as the key line
  };
  const Case cases[] = {
      {"in the middle of the key line",
       [](PtySession& session) {
         session.Send("1\rlem");
         ASSERT_TRUE(session.WaitRow(10, "lem"));
         ASSERT_TRUE(StopAndContinue(session));
         // The model's screen is drawn again, the typed characters with it.
         ASSERT_TRUE(session.WaitRow(10, "lem"));
         session.Send("on\r");
       }},
      {"with keys typed while stopped",
       [](PtySession& session) {
         session.Send("1\rlem");
         ASSERT_TRUE(session.WaitRow(10, "lem"));
         // Typed at the cooked terminal, they wait in its queue for the program.
         ASSERT_TRUE(StopAndContinue(session, [&] { session.Send("on"); }));
         ASSERT_TRUE(session.WaitRow(10, "lemon"));
         session.Send("\r");
       }},
      {"during the Esc wait",
       [](PtySession& session) {
         session.Send("1\rxyz");
         ASSERT_TRUE(session.WaitRow(10, "xyz"));
         session.Send("\x1b");
         // The Esc stays alone: it erases the line once the program goes on.
         ASSERT_TRUE(StopAndContinue(session));
         ASSERT_TRUE(session.WaitRow(10, ""));
         session.Send("lemon\r");
       }},
      {"twice in a row",
       [](PtySession& session) {
         session.Send("1\r");
         ASSERT_TRUE(session.WaitRow(9, kKeyPrompt));
         ASSERT_TRUE(StopAndContinue(session));
         ASSERT_TRUE(StopAndContinue(session));
         session.Send("lemon\r");
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.moment);
    PtySession session(ShellJob());
    ASSERT_TRUE(AtFirstPrompt(session));
    test.play(session);
    ASSERT_TRUE(session.WaitRow(11, kKeyLabel + "LEMON"));
    ASSERT_TRUE(session.WaitRow(12, kKeyStored));
    EXPECT_EQ(ReadFile(session.PathOf("v_key.txt")), "LEMON");
    // At the closing text too.
    session.Send("4\r");
    ASSERT_TRUE(session.WaitRow(14, kClosing));
    ASSERT_TRUE(StopAndContinue(session));
    session.Send("\r");
    const ProgramEnd end = session.WaitExit();
    EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_EQ(session.Stdout(), "");
  }
}

// A shell's "kill %1" sends SIGTERM and SIGCONT to a stopped job.
TEST(StopTest, TerminatedWhileStoppedEndsWith143AndLeavesTheModesAsFound) {
  PtySession session(ShellJob());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("1\rlemon");
  ASSERT_TRUE(session.WaitRow(10, "lemon"));
  session.Kill(SIGTSTP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.Kill(SIGTERM);
  session.Kill(SIGCONT);
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(143)) << end.Describe();
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_EQ(ReadFile(session.PathOf("v_key.txt")), std::nullopt);
}

}  // namespace
}  // namespace e2e::vigenere
