// The harness itself, proved on small shell programs and jobs whose behaviour is known: what
// reaches the screen, the pipes, the modes, the signals and the hang-up must be seen as it really
// is before the tests of the real program and of the host can be trusted.
#include "tests/support/posix/pty_session.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace posix_test {
namespace {

using ::testing::HasSubstr;

// Runs small shell scripts and forked lambdas on PtySession and compares what the session reports
// with what they are known to do. Shell wraps a script for /bin/sh and JobOptions wraps a lambda
// as a shell job; a test may adjust the options before it constructs the session, which starts the
// program at once. Tests that type keys, send a stop or hang up the terminal first wait for a word
// on the screen or the message line, so the program is known to have got that far.
PtyOptions Shell(std::string script) {
  PtyOptions options;
  options.command = {"/bin/sh", "-c", std::move(script)};
  return options;
}

TEST(PtySessionTest, ReadsTheScreenAndCursorThroughTheEmulator) {
  // The raw string leaves the escapes for the shell's printf. \303\266 is the two-byte UTF-8 form
  // of ö, which fills one cell, so the second row is six bytes long but leaves the cursor at
  // column 5.
  PtySession session(Shell(R"(printf 'hello\r\nw\303\266rld' > /dev/tty)"));
  ASSERT_TRUE(session.started()) << session.StartError();
  EXPECT_TRUE(session.ExpectScreen({"hello", "wörld"}, CursorPosition{5, 1}));
  EXPECT_TRUE(session.WaitExit().ExitedWith(0));
  EXPECT_TRUE(session.ModesRestored());
}

TEST(PtySessionTest, AWrongScreenFailsWithBothScreensShown) {
  PtySession session(Shell(R"(printf 'hello' > /dev/tty)"));
  ASSERT_TRUE(session.started()) << session.StartError();
  // This screen can never appear, so the wait runs to its full timeout; 200 ms keeps the test
  // quick.
  const testing::AssertionResult result =
      session.ExpectScreen({"hullo", "", "more"}, CursorPosition{0, 2}, Milliseconds(200));
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_THAT(message, HasSubstr("! 0|hullo  ")) << message;
  EXPECT_THAT(message, HasSubstr("|hello")) << message;
  EXPECT_THAT(message, HasSubstr("! 2|more")) << message;
  // CursorPosition takes the column first while the message names the row first: {0, 2} reads as
  // row 2, column 0. The five letters of hello leave the real cursor at row 0, column 5.
  EXPECT_THAT(message, HasSubstr("!cursor expected row 2, column 0; actual row 0, column 5"))
      << message;
}

TEST(PtySessionTest, KeepsStandardOutputAndErrorApartFromTheTerminal) {
  PtySession session(Shell("echo out; echo err >&2; printf tty > /dev/tty; cat; exit 3"));
  ASSERT_TRUE(session.started()) << session.StartError();
  EXPECT_TRUE(session.WaitExit().ExitedWith(3));
  EXPECT_TRUE(session.ExpectScreen({"tty"}, std::nullopt));
  // Standard input is /dev/null: cat ends at once and adds nothing.
  EXPECT_EQ(session.Stdout(), "out\n");
  EXPECT_EQ(session.Stderr(), "err\n");
}

TEST(PtySessionTest, StartsInAFreshDirectoryWithTheLocaleAndTheWindowSize) {
  struct Case {
    int columns, rows;
    std::string size_reported;
  };
  // stty prints rows before columns, so 80 columns by 25 rows must come back as "25 80".
  for (const Case& test : {Case{80, 25, "25 80"}, Case{0, 0, "0 0"}, Case{40, 10, "10 40"}}) {
    // ls -A lists hidden entries too and prints nothing for an empty directory. Anything left in
    // the directory would add a line between the path and the locale and fail the comparison.
    PtyOptions options = Shell("pwd; ls -A; echo \"$LC_ALL\"; stty size < /dev/tty");
    options.columns = test.columns;
    options.rows = test.rows;
    PtySession session(options);
    ASSERT_TRUE(session.started()) << session.StartError();
    EXPECT_TRUE(session.WaitExit().ExitedWith(0));
    // The shell may print its directory with symbolic links resolved, so the expected path is
    // resolved as well.
    const std::string directory = std::filesystem::canonical(session.directory()).string();
    EXPECT_EQ(session.Stdout(), directory + "\nC.UTF-8\n" + test.size_reported + "\n");
  }
}

TEST(PtySessionTest, TypedKeysReachTheProgramAndChangedModesAreSeen) {
  PtySession session(
      Shell("stty -icanon -echo min 1 < /dev/tty; printf ready > /dev/tty;"
            " x=$(dd bs=1 count=3 < /dev/tty 2>/dev/null); printf '[%s]' \"$x\" > /dev/tty"));
  ASSERT_TRUE(session.started()) << session.StartError();
  EXPECT_EQ(session.ModesBefore().c_cc[VERASE], 8);
  EXPECT_NE(session.ModesBefore().c_iflag & IXON, 0u);
  // The script prints this only after stty has turned echo and line editing off. Keys typed
  // earlier could be echoed, and the row would no longer be exactly "ready[abc]", ten cells with
  // the cursor at column 10.
  ASSERT_TRUE(session.WaitRow(0, "ready"));
  session.SendKeys("abc", Milliseconds(5));
  EXPECT_TRUE(session.ExpectScreen({"ready[abc]"}, CursorPosition{10, 0}));
  EXPECT_TRUE(session.WaitExit().ExitedWith(0));
  // Nothing in the script puts the modes back, so the check has to fail; ICANON and ECHO are both
  // bits of c_lflag, the field the message must name.
  const testing::AssertionResult restored = session.ModesRestored();
  ASSERT_FALSE(restored) << "the script left ICANON and ECHO off";
  EXPECT_THAT(restored.message(), HasSubstr("c_lflag")) << restored.message();
}

TEST(PtySessionTest, ReportsSignalsStopsAndTheHangUp) {
  {
    // $$ is the shell's own process id, so the process the session waits for dies of the signal
    // itself instead of exiting with a status.
    PtySession session(Shell("kill -TERM $$"));
    const ProgramEnd end = session.WaitExit();
    EXPECT_EQ(end.kind, ProgramEnd::Kind::kSignalled) << end.Describe();
    EXPECT_EQ(end.signal, SIGTERM);
  }
  {
    // A session leader is sent SIGHUP when its terminal hangs up. It must not read the
    // terminal meanwhile: a read could see the hang-up first and end the program by itself.
    PtySession session(Shell("printf go > /dev/tty; exec sleep 60"));
    // exec keeps the process id, so whether the hang-up finds the shell or already sleep, it is
    // the same session leader that gets SIGHUP.
    ASSERT_TRUE(session.WaitRow(0, "go"));
    session.CloseMaster();
    const ProgramEnd end = session.WaitExit();
    EXPECT_EQ(end.kind, ProgramEnd::Kind::kSignalled) << end.Describe();
    EXPECT_EQ(end.signal, SIGHUP);
  }
  {
    // A shell job is not sent SIGHUP; its reads of the terminal end instead (with 0 bytes or EIO,
    // depending on how far the hang-up has got). It can be stopped and continued.
    PtyOptions options = Shell("printf go > /dev/tty; exec cat /dev/tty");
    options.as_shell_job = true;
    PtySession session(options);
    ASSERT_TRUE(session.WaitRow(0, "go"));
    session.Kill(SIGTSTP);
    const ProgramEnd stopped = session.WaitStopped();
    EXPECT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
    EXPECT_EQ(stopped.signal, SIGTSTP);
    // A stopped process reads nothing, so it must be continued before it can meet the end of its
    // input and exit.
    session.Kill(SIGCONT);
    session.CloseMaster();
    const ProgramEnd end = session.WaitExit();
    // cat exits with 0 after a read of 0 bytes and with 1 after EIO.
    EXPECT_TRUE(end.ExitedWith(0) || end.ExitedWith(1)) << end.Describe();
  }
}

TEST(PtySessionTest, AProgramThatDoesNotEndIsReportedInTime) {
  PtySession session(Shell("exec sleep 30"));
  const auto start = std::chrono::steady_clock::now();
  const ProgramEnd end = session.WaitExit(Milliseconds(300));
  EXPECT_EQ(end.kind, ProgramEnd::Kind::kStillRunning);
  // Two seconds leaves room for a slow machine yet is below the default timeout of five, so this
  // also shows that the timeout passed in is the one used.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PtySessionTest, RunsWithoutAControllingTerminal) {
  PtyOptions options = Shell("exec 3< /dev/tty");
  options.controlling_terminal = false;
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.StartError();
  const ProgramEnd end = session.WaitExit();
  EXPECT_EQ(end.kind, ProgramEnd::Kind::kExited);
  // Shells differ in the status they give a failed redirection, so only a non-zero one is
  // required.
  EXPECT_NE(end.code, 0);
  EXPECT_THAT(session.Stderr(), HasSubstr("/dev/tty"));
}

PtyOptions JobOptions(Job job) {
  PtyOptions options;
  options.job = std::move(job);
  options.as_shell_job = true;
  return options;
}

TEST(PtySessionTest, AJobTalksOverItsMessageLineAndDrawsOnTheTerminal) {
  // The lambda runs in the forked child, where a failed gtest check would not reach the test's
  // process. It reports trouble as exit code 1, distinct from the 7 of a full run.
  PtySession session(JobOptions([](JobChannel& channel) {
    const std::string line = channel.Receive();
    const std::string drawn = "[" + line + "]";
    if (write(STDOUT_FILENO, "out", 3) != 3) return 1;
    const int terminal = open("/dev/tty", O_WRONLY);
    if (terminal < 0 || write(terminal, drawn.data(), drawn.size()) < 0) return 1;
    channel.Send("drew " + line);
    return 7;
  }));
  ASSERT_TRUE(session.started()) << session.StartError();
  session.SendMessage("hello");
  EXPECT_EQ(session.ReceiveMessage(), "drew hello");
  EXPECT_TRUE(session.ExpectScreen({"[hello]"}, CursorPosition{7, 0}));
  EXPECT_TRUE(session.WaitExit().ExitedWith(7));
  EXPECT_EQ(session.ReceiveMessage(Milliseconds(100)), std::nullopt) << "the job has gone";
  EXPECT_EQ(session.Stdout(), "out");
  // Bytes the screen check has already read still count as untaken here; only an earlier call of
  // this method uses them up.
  EXPECT_EQ(session.TakeTerminalOutput(), "[hello]");
  EXPECT_EQ(session.TakeTerminalOutput(), "") << "what was taken is not taken again";
  EXPECT_TRUE(session.ModesRestored());
}

TEST(PtySessionTest, AJobStartsInTheOddModesAsTheForegroundJob) {
  PtySession session(JobOptions([](JobChannel& channel) {
    termios modes{};
    // Success here would mean standard output is a terminal, so it is the failing case.
    if (tcgetattr(STDOUT_FILENO, &modes) == 0) return 1;  // standard output is a pipe
    const int terminal = open("/dev/tty", O_RDWR);
    if (terminal < 0 || tcgetattr(terminal, &modes) != 0) return 2;
    channel.Send(SameModes(modes, PtySession::OddModes()) ? "odd" : "other");
    channel.Send(tcgetpgrp(terminal) == getpgrp() ? "foreground" : "background");
    // getsid gives the process id of the session's leader, so equality would mean the job leads
    // the session itself.
    channel.Send(getsid(0) != getpid() ? "below a leader" : "leader");
    return 0;
  }));
  EXPECT_TRUE(SameModes(session.ModesBefore(), PtySession::OddModes()));
  EXPECT_EQ(session.ReceiveMessage(), "odd");
  EXPECT_EQ(session.ReceiveMessage(), "foreground");
  EXPECT_EQ(session.ReceiveMessage(), "below a leader");
  EXPECT_TRUE(session.WaitExit().ExitedWith(0));
}

// A session given its modes starts in them, and they are what the modes are given back to: here
// the system's defaults without the translation of CR into LF.
TEST(PtySessionTest, AJobStartsInTheModesItIsGiven) {
  termios chosen = PtySession::DefaultModes();
  // Without ICRNL in the defaults, clearing it would change nothing and the test would prove
  // nothing.
  ASSERT_NE(chosen.c_iflag & ICRNL, 0u) << "a fresh terminal turns CR into LF";
  chosen.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  PtyOptions options = JobOptions([](JobChannel& channel) {
    termios modes{};
    const int terminal = open("/dev/tty", O_RDWR);
    if (terminal < 0 || tcgetattr(terminal, &modes) != 0) return 2;
    channel.Send((modes.c_iflag & ICRNL) == 0 ? "no ICRNL" : "ICRNL");
    return 0;
  });
  options.modes = chosen;
  PtySession session(options);
  EXPECT_TRUE(SameModes(session.ModesBefore(), chosen));
  EXPECT_FALSE(SameModes(session.ModesBefore(), PtySession::OddModes()));
  EXPECT_EQ(session.ReceiveMessage(), "no ICRNL");
  EXPECT_TRUE(session.WaitExit().ExitedWith(0));
  EXPECT_TRUE(session.ModesRestored());
}

TEST(PtySessionTest, SameModesNamesEachDifference) {
  const termios odd = PtySession::OddModes();
  EXPECT_TRUE(SameModes(odd, odd));
  termios changed = odd;
  // Two fields are changed so that the result shows the comparison goes on past the first
  // difference.
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  changed.c_cc[VERASE] = 0x7F;
  const testing::AssertionResult result = SameModes(changed, odd);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.message(), HasSubstr("c_lflag")) << result.message();
  // The index of VERASE varies between systems, so it is put into the expected text from the
  // constant; 127 is the 0x7F set above and 8 is Ctrl-H.
  EXPECT_THAT(result.message(),
              HasSubstr("c_cc[" + std::to_string(VERASE) + "] expected 8, is 127"))
      << result.message();
}

TEST(PtySessionTest, AJobThatAbortsIsReportedKilledAndAStoppedOneStopped) {
  // The body has no return statement, so without the explicit int the lambda would return void and
  // not convert to Job.
  PtySession session(JobOptions([](JobChannel& channel) -> int {
    channel.Send("ready");
    channel.Receive();
    // Not SIGSEGV: a sanitized build catches that and exits instead.
    std::abort();
  }));
  // From here the job is blocked in Receive or about to be, so the stop cannot race with its start
  // and the abort waits for the message.
  ASSERT_EQ(session.ReceiveMessage(), "ready");
  session.Kill(SIGTSTP);
  const ProgramEnd stopped = session.WaitStopped();
  EXPECT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
  session.Kill(SIGCONT);
  session.SendMessage("crash");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.KilledBy(SIGABRT)) << end.Describe();
}

}  // namespace
}  // namespace posix_test
