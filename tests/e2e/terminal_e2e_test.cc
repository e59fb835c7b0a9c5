// The real program's terminal: keys typed before it has drawn its screen or while it is stopped,
// a Ctrl-J typed to it, a window taller than its screen model and one larger than any screen;
// and, as a shell job at awkward moments, its input ending while it waits for a line, for an Esc
// to be alone, in the middle of a character or while it is stopped, and stops and continues in
// the middle of a line, during the Esc wait, with keys typed meanwhile, twice in a row. Input
// that ends ends the program within a second, having used almost no CPU; a stop gives the
// terminal its own modes back, a continue takes raw mode again, and the dialogue goes on.
#include <gmock/gmock.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"

namespace e2e::vigenere {
namespace {

using Clock = std::chrono::steady_clock;
using posix_test::CursorPosition;
using posix_test::kDefaultTimeout;
using posix_test::Milliseconds;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::WriteFile;

// The whole dialogue of a key stored with "lemon" and the menu's answer 4, as typed ahead:
// every Enter on a line of its own.
const std::string kTypedDialogue = "1\rlemon\r4\r\r";
const std::vector<std::string> kDialogueScreen = BannerAnd({
    Prompt("1"),
    kKeyIntroduction,
    kKeyPrompt,
    "lemon",
    kKeyLabel + "LEMON",
    kKeyStored,
    Prompt("4"),
    kClosing,
});
constexpr CursorPosition kDialogueEnd{0, 15};

void ExpectDialogueDone(PtySession& session) {
  EXPECT_TRUE(session.ExpectScreen(kDialogueScreen, kDialogueEnd));
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe() << "\n" << session.ScreenPicture();
  EXPECT_EQ(ReadFile(session.PathOf("v_key.txt")), "LEMON");
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Stderr(), "");
  EXPECT_TRUE(session.ModesRestored());
}

// Typed before the program has taken the terminal, under the terminal's line mode (which turns
// the Enter key into a line feed): the Enters are Enters, and the lines stay apart.
TEST(TerminalE2eTest, KeysTypedBeforeTheStartGiveTheWholeDialogue) {
  PtyOptions options = Options();
  options.command = {START_WHEN_TYPED, std::to_string(kTypedDialogue.size()), VIGENERE_BINARY};
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.StartError();
  session.Send(kTypedDialogue);
  ExpectDialogueDone(session);
}

// Typed at the terminal while the program is stopped, then continued: the same.
TEST(TerminalE2eTest, KeysTypedWhileStoppedGiveTheWholeDialogue) {
  PtyOptions options = Options();
  options.as_shell_job = true;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Kill(SIGTSTP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.Send(kTypedDialogue);
  // The terminal's own echo shows the keys have reached its queue.
  ASSERT_TRUE(session.ExpectScreen(BannerAnd({Prompt("1"), "lemon", "4"}), CursorPosition{0, 11}));
  session.Kill(SIGCONT);
  ExpectDialogueDone(session);
}

// A Ctrl-J typed to the running program is a control code like any other: ignored.
TEST(TerminalE2eTest, CtrlJTypedToTheRunningProgramIsIgnored) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("1\n2\r");
  // "12" is no answer of the menu, which asks again; a Ctrl-J taken as Enter would have started
  // the key's generation with answer 1.
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("12"), kPrompt}), CursorPosition{kPromptWidth, 8}));
  session.Send("4\r\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
}

// A window of 1100 rows, of which the model keeps 1024: scrolled past the model's last row, the
// terminal's cursor stays on the model's, before a stop and after the redraw that follows it;
// the shell gets the whole window back, with the cursor where the program left it.
TEST(TerminalE2eTest, AWindowTallerThanTheModelStaysInStep) {
  constexpr int kModelRows = 1024;
  constexpr int kLastRow = kModelRows - 1;
  PtyOptions options = Options();
  options.columns = 100;
  options.rows = 1100;
  options.as_shell_job = true;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));

  // 1050 empty lines scroll the banner and the prompt out of the model; "7" is typed on its last
  // row.
  session.Send(std::string(1050, '\r') + "7");
  std::vector<std::string> screen(kModelRows);
  screen[kLastRow] = "7";
  ASSERT_TRUE(session.ExpectScreen(screen, CursorPosition{1, kLastRow}));

  // Stopped, the shell has the whole window to scroll, and the cursor where the program left it.
  session.Kill(SIGTSTP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.WriteToTerminal("X");
  ASSERT_TRUE(session.WaitRow(kLastRow, "7X"));
  session.WriteToTerminal(std::string(100, '\n') + "$ fg");
  ASSERT_TRUE(session.WaitRow(1099, "$ fg"));

  // Continued: the model drawn again, and its rows scroll alone again.
  session.Kill(SIGCONT);
  ASSERT_TRUE(session.ExpectScreen(screen, CursorPosition{1, kLastRow}));
  session.Send("\r4\r");
  screen[kLastRow - 2] = "7";
  screen[kLastRow - 1] = Prompt("4");
  screen[kLastRow] = kClosing;
  ASSERT_TRUE(session.ExpectScreen(screen, CursorPosition{kClosingWidth, kLastRow}));

  session.Send("\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_TRUE(session.ModesRestored());
  screen.erase(screen.begin());
  screen.push_back("");
  EXPECT_TRUE(session.ExpectScreen(screen, CursorPosition{0, kLastRow}));
  session.WriteToTerminal(std::string(100, '\n') + "$");
  EXPECT_TRUE(session.WaitRow(1099, "$"));
}

// A terminal that reported a huge window (stty allows 65535 by 65535) made the program
// allocate a screen model of four thousand million cells: it stalled for good before drawing
// anything, or died of the allocation. A window larger than any real screen is now taken as the
// largest the model keeps, and the program starts at once.
TEST(TerminalE2eTest, AHugeWindowStartsTheProgramAtOnce) {
  PtyOptions options = Options();
  options.columns = 65535;
  options.rows = 65535;
  options.screen_columns = 80;
  options.screen_rows = 25;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("1\rlemon\r");
  ASSERT_TRUE(session.WaitText(kKeyStored));
  session.Send("4\r\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_LT(end.cpu_seconds, 1.0);
}

// A program that waited without spinning has used next to nothing, whatever the machine.
constexpr double kAlmostNoCpuSeconds = 0.25;

PtyOptions ShellJob() {
  PtyOptions options = Options();
  options.as_shell_job = true;
  return options;
}

TEST(TerminalE2eTest, EndOfInputWhileWaitingEndsTheProgramWithinASecondUsingAlmostNoCpu) {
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
TEST(TerminalE2eTest, EndOfInputWhileStoppedEndsTheProgramOnceItContinues) {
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

TEST(TerminalE2eTest, StoppedAndContinuedAtAnyMomentTheDialogueGoesOn) {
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
TEST(TerminalE2eTest, TerminatedWhileStoppedEndsWith143AndLeavesTheModesAsFound) {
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
