// The real program in the situations users met it in: keys typed before it has drawn its screen
// or while it is stopped, a Ctrl-J typed to it, standard output on a full disk, a window taller
// than its screen model, and one larger than any screen.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/address_sanitizer.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"

namespace e2e::vigenere {
namespace {

using posix_test::CursorPosition;
using posix_test::Milliseconds;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;

using posix_test::kAddressSanitizer;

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
TEST(FieldE2eTest, KeysTypedBeforeTheStartGiveTheWholeDialogue) {
  PtyOptions options = Options();
  options.command = {START_WHEN_TYPED, std::to_string(kTypedDialogue.size()), VIGENERE_BINARY};
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.StartError();
  session.Send(kTypedDialogue);
  ExpectDialogueDone(session);
}

// Typed at the terminal while the program is stopped, then continued: the same.
TEST(FieldE2eTest, KeysTypedWhileStoppedGiveTheWholeDialogue) {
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
TEST(FieldE2eTest, CtrlJTypedToTheRunningProgramIsIgnored) {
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

// Standard output on a full disk: the report goes to standard error with the reason, and the
// exit code is the report's.
TEST(FieldE2eTest, AReportRefusedByStandardOutputGoesToStandardError) {
  PtyOptions options = Options();
  options.command = {"/bin/sh", "-c", "exec \"$0\" >/dev/full", VIGENERE_BINARY};
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("abc\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(106)) << end.Describe();
  EXPECT_EQ(session.Stderr(),
            "vigenere: cannot write the report to standard output: No space left on device\n" +
                kMalformedAnswerReport);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("abc")}), CursorPosition{0, 8}));
}

// Under a limit on its address space, with the largest screen the model keeps, the program
// either starts or says in one line that the memory for the screen is not there and exits with
// 1, the terminal as it was found: never an uncaught allocation failure, at any limit.
TEST(FieldE2eTest, UnderAnyMemoryLimitItStartsOrSaysSoInOneLine) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps its own memory past any limit";
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  int refused = 0;
  int started = 0;
  for (int megabytes = 4; megabytes <= 24; ++megabytes) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    PtyOptions options = Options();
    options.command = {"/usr/bin/prlimit", "--as=" + std::to_string(megabytes << 20),
                       VIGENERE_BINARY};
    options.columns = 65535;
    options.rows = 65535;
    options.screen_columns = 80;
    options.screen_rows = 25;
    PtySession session(options);
    ASSERT_TRUE(session.started()) << session.StartError();
    ProgramEnd end = session.WaitExit(Milliseconds(300));
    bool at_prompt = false;
    if (end.kind == ProgramEnd::Kind::kStillRunning) {
      at_prompt = AtFirstPrompt(session);
      if (!at_prompt) end = session.WaitExit();
    }
    if (at_prompt) {
      session.Send("4\r\r");
      EXPECT_TRUE(session.WaitExit().ExitedWith(0));
      EXPECT_EQ(session.Stderr(), "");
      ++started;
    } else {
      EXPECT_TRUE(end.ExitedWith(1)) << end.Describe();
      EXPECT_EQ(session.Stderr(),
                "vigenere: not enough memory for the screen: Cannot allocate memory\n");
      EXPECT_EQ(session.TerminalBytes(), "") << "nothing is drawn";
      ++refused;
    }
    EXPECT_TRUE(session.ModesRestored());
  }
  EXPECT_GT(refused, 0) << "no limit was low enough to refuse";
  EXPECT_GT(started, 0) << "no limit was high enough to start";
}

// A window of 1100 rows, of which the model keeps 1024: scrolled past the model's last row, the
// terminal's cursor stays on the model's, before a stop and after the redraw that follows it;
// the shell gets the whole window back, with the cursor where the program left it.
TEST(FieldE2eTest, AWindowTallerThanTheModelStaysInStep) {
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
TEST(FieldE2eTest, AHugeWindowStartsTheProgramAtOnce) {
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

}  // namespace
}  // namespace e2e::vigenere
