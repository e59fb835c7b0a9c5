// The real program under valgrind's memcheck: a whole scripted session (a key, encryption,
// decryption, a missing file, editing and recall keys, a long line, the orderly end), and the
// sessions that end by a run-time error and by the break. Each must run without a single
// memcheck error and end with nothing lost: memory still reachable when the process ends by
// _exit is fine, memory no pointer reaches is a leak. Skipped where valgrind is missing and in
// builds with AddressSanitizer, which valgrind cannot run.
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/address_sanitizer.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"

namespace e2e::vigenere {
namespace {

using posix_test::Milliseconds;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::ScratchDirectory;

using ::testing::HasSubstr;

// valgrind starts slowly, and runs the program many times slower than it runs alone.
constexpr Milliseconds kValgrindTimeout{60000};

class ValgrindSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    if (posix_test::kAddressSanitizer) {
      GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
    }
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  }

  // The program under memcheck; its report goes to a file outside the working directory.
  PtyOptions UnderMemcheck() const {
    PtyOptions options = Options();
    options.command = {"/usr/bin/valgrind",
                       "--tool=memcheck",
                       "--error-exitcode=99",
                       "--leak-check=full",
                       "--show-leak-kinds=definite,indirect,possible",
                       "--errors-for-leak-kinds=definite,indirect,possible",
                       "--track-origins=yes",
                       "--log-file=" + log_directory_.PathOf("memcheck.log"),
                       VIGENERE_BINARY};
    return options;
  }

  // Checks the end and memcheck's verdict.
  void ExpectClean(PtySession& session, int code, std::string_view standard_output) {
    const ProgramEnd end = session.WaitExit(kValgrindTimeout);
    EXPECT_TRUE(end.ExitedWith(code)) << end.Describe() << "\n" << Log();
    EXPECT_EQ(session.Stdout(), standard_output);
    EXPECT_TRUE(session.ModesRestored());
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("ERROR SUMMARY: 0 errors from 0 contexts")) << log;
    // Leaks count as errors above; the summary, where there is one, says the same.
    for (const char* kind : {"definitely lost: ", "indirectly lost: ", "possibly lost: "}) {
      const std::size_t at = log.find(kind);
      if (at != std::string::npos) {
        EXPECT_EQ(log.substr(at, std::strlen(kind) + 19),
                  std::string(kind) + "0 bytes in 0 blocks");
      }
    }
  }

  std::string Log() const { return ReadFile(log_directory_.PathOf("memcheck.log")).value_or(""); }

  ScratchDirectory log_directory_;
};

TEST_F(ValgrindSessionTest, AWholeSessionHasNoMemoryErrorsAndLosesNothing) {
  PtySession session(UnderMemcheck());
  ASSERT_TRUE(session.WaitTerminalBytes(kPrompt, 0, kValgrindTimeout));
  const auto step = [&](std::string_view keys, std::string_view shows) {
    session.Send(keys);
    return session.WaitText(shows, kValgrindTimeout);
  };
  // Decryption before there is any file.
  ASSERT_TRUE(step("3\r", kKeyFileMissing));
  ASSERT_TRUE(step("1\rLe mon!\r", kKeyLabel + "LEMON"));
  ASSERT_TRUE(step("3\r", kCiphertextFileMissing));
  // Editing and recall keys, escape sequences and a character code page 866 lacks.
  ASSERT_TRUE(step("2\rattack at\x7f\x7f\x1b[A\x1bOP€at\x06 dawn\r", "LXFOPVEFRNHR"));
  ASSERT_TRUE(step("3\r", "ATTACKATDAWN"));
  // A key line longer than a line may be.
  ASSERT_TRUE(step("1\r" + std::string(140, 'q') + "\r", kKeyLabel + "QQQQ"));
  ASSERT_TRUE(step("4\r", kClosing));
  session.Send("\r");
  ExpectClean(session, 0, "");
}

TEST_F(ValgrindSessionTest, TheOtherEndsHaveNoMemoryErrorsAndLoseNothing) {
  struct Case {
    const char* end;
    std::string keys;
    int code;
    std::string standard_output;
  };
  const Case cases[] = {
      {"a run-time error", "1\rkey\r7 x\r", 106, kMalformedAnswerReport},
      {"the break", "2\rtext\x03", 255, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.end);
    PtySession session(UnderMemcheck());
    ASSERT_TRUE(session.WaitTerminalBytes(kPrompt, 0, kValgrindTimeout));
    session.Send(test.keys);
    ExpectClean(session, test.code, test.standard_output);
  }
}

}  // namespace
}  // namespace e2e::vigenere
