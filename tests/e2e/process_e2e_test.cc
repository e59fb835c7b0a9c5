// The real program's ends through its process: a report that standard output refuses goes to
// standard error with the reason and the report's exit code, and under any limit on its memory
// the program either starts or says in one line that the memory for the screen is not there.
#include <unistd.h>

#include <string>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/address_sanitizer.h"
#include "tests/support/posix/pty_session.h"

namespace e2e::vigenere {
namespace {

using posix_test::CursorPosition;
using posix_test::Milliseconds;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;

using posix_test::kAddressSanitizer;

// Standard output on a full disk: the report goes to standard error with the reason, and the
// exit code is the report's.
TEST(ProcessE2eTest, AReportRefusedByStandardOutputGoesToStandardError) {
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
TEST(ProcessE2eTest, UnderAnyMemoryLimitItStartsOrSaysSoInOneLine) {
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

}  // namespace
}  // namespace e2e::vigenere
