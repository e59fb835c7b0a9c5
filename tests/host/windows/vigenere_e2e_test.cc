// The real vigenere.exe on a console of its own, typed at with the console's key events and
// read off the console's cells: the whole dialogue with both files, a malformed answer, Ctrl-C
// typed and Ctrl-C raised from outside, and a start without a console.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/vigenere_texts.h"
#include "tests/support/windows/console_session.h"

namespace windows_e2e {
namespace {

using windows_test::ConsoleSession;
using windows_test::Cursor;

using e2e::vigenere::BannerAnd;
using e2e::vigenere::kBanner;
using e2e::vigenere::kCiphertextLoaded;
using e2e::vigenere::kCiphertextStored;
using e2e::vigenere::kClosing;
using e2e::vigenere::kClosingWidth;
using e2e::vigenere::kDecrypted;
using e2e::vigenere::kEncrypted;
using e2e::vigenere::kKeyIntroduction;
using e2e::vigenere::kKeyLabel;
using e2e::vigenere::kKeyLoaded;
using e2e::vigenere::kKeyPrompt;
using e2e::vigenere::kKeyStored;
using e2e::vigenere::kMalformedAnswerReport;
using e2e::vigenere::kPlaintextPrompt;
using e2e::vigenere::kPrompt;
using e2e::vigenere::kPromptWidth;
using e2e::vigenere::Prompt;

// Drives a running vigenere.exe through a ConsoleSession: a test types keys, waits for the exact
// rows and cursor the console should show, and only then types again. The fixture brings a session
// to the first prompt and offers one shared check of how it ends. Tests that need another kind of
// console or standard output build their own session instead. Expected screens are the banner's
// seven rows, 0 to 6, followed by the dialogue, so the first prompt stands on row 7.
class VigenereE2eTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test types at a program that did
  // not reach its prompt.
  void SetUp() override {
    ASSERT_EQ(session.StartError(), "");
    ASSERT_TRUE(session.ExpectScreen(BannerAnd({kPrompt}), Cursor{7, kPromptWidth}));
  }

  // The end: the code, nothing on standard error, and the console's modes as they were.
  void ExpectEnded(DWORD code, const std::string& standard_output) {
    // The wait comes first: output and the restored input mode can be judged only once the program
    // has ended.
    EXPECT_EQ(session.WaitExit(), code);
    EXPECT_EQ(session.Stdout(), standard_output);
    EXPECT_EQ(session.Stderr(), "");
    EXPECT_EQ(session.InputMode(), session.InputModeAtStart());
  }

  // gtest builds a new fixture object for each test, so no session is shared between tests.
  ConsoleSession session;
};

TEST_F(VigenereE2eTest, TheWholeDialogueWithBothFiles) {
  // The program's input mode while it runs: no line editing, no echo, no Ctrl-C processing.
  EXPECT_EQ(session.InputMode() & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT),
            0u);
  session.Type("1\r");
  ASSERT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("1"), kKeyIntroduction, kKeyPrompt}), Cursor{10, 0}));
  session.Type("lemon\r");
  // Holds the expected screen as it grows. Its last element is the open prompt, which each later
  // step replaces with the answered prompt before appending new rows.
  std::vector<std::string> dialogue = BannerAnd({Prompt("1"), kKeyIntroduction, kKeyPrompt, "lemon",
                                                 kKeyLabel + "LEMON", kKeyStored, kPrompt});
  ASSERT_TRUE(session.ExpectScreen(dialogue, Cursor{13, kPromptWidth}));
  EXPECT_EQ(session.File("v_key.txt"), "LEMON");

  session.Type("2\rattack at dawn\r");
  dialogue.back() = Prompt("2");
  dialogue.insert(dialogue.end(), {kKeyLoaded, kPlaintextPrompt, "attack at dawn", kEncrypted,
                                   "LXFOPVEFRNHR", kCiphertextStored, kPrompt});
  ASSERT_TRUE(session.ExpectScreen(dialogue, Cursor{20, kPromptWidth}));
  // The spaces are dropped and the key repeats over the letters alone: A+L=L, T+E=X, T+M=F.
  EXPECT_EQ(session.File("v_cipher.txt"), "LXFOPVEFRNHR");

  // The screen is the window's 25 rows at most: the dialogue scrolls up.
  session.Type("3\r");
  dialogue.back() = Prompt("3");
  dialogue.insert(dialogue.end(),
                  {kKeyLoaded, kCiphertextLoaded, kDecrypted, "ATTACKATDAWN", kPrompt});
  const int rows = static_cast<int>(session.Rows().size());
  std::vector<std::string> shown = dialogue;
  // Keeps the last rows only. The dialogue is now 26 lines, so a 25-row window loses the banner's
  // first line and the prompt lies on row 24.
  if (static_cast<int>(shown.size()) > rows) shown.erase(shown.begin(), shown.end() - rows);
  ASSERT_TRUE(
      session.ExpectScreen(shown, Cursor{static_cast<int>(shown.size()) - 1, kPromptWidth}));

  session.Type("4\r");
  shown.back() = Prompt("4");
  shown.push_back(kClosing);
  // One line was added to a list of at most `rows` lines, so dropping one is enough.
  if (static_cast<int>(shown.size()) > rows) shown.erase(shown.begin());
  ASSERT_TRUE(
      session.ExpectScreen(shown, Cursor{static_cast<int>(shown.size()) - 1, kClosingWidth}));
  // The closing text waits for one more Enter before the program exits.
  session.Type("\r");
  ExpectEnded(0, "");
  EXPECT_EQ(session.File("v_key.txt"), "LEMON");
  EXPECT_EQ(session.File("v_cipher.txt"), "LXFOPVEFRNHR");
  // No temporary file is left beside them.
  std::vector<std::string> names = session.Names();
  // Sorted so that the comparison does not depend on the order in which names are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"v_cipher.txt", "v_key.txt"}));
}

TEST_F(VigenereE2eTest, AMalformedAnswerStopsWithTheReportOnStandardOutput) {
  session.Type("abc\r");
  ExpectEnded(106, kMalformedAnswerReport);
  // The report went to standard output, so the console shows just the answer, with the cursor at
  // the start of the next row.
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("abc")}), Cursor{8, 0}));
}

TEST_F(VigenereE2eTest, CtrlCTypedIsIgnored) {
  INPUT_RECORD control_c{};
  control_c.EventType = KEY_EVENT;
  control_c.Event.KeyEvent.bKeyDown = TRUE;
  control_c.Event.KeyEvent.wRepeatCount = 1;
  control_c.Event.KeyEvent.wVirtualKeyCode = 'C';
  // Ctrl with a letter types the letter's place in the alphabet, so C gives 3.
  control_c.Event.KeyEvent.uChar.UnicodeChar = 3;
  control_c.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  session.Type("4");
  // Sent between the digit and Enter, so a key wrongly taken into the answer would spoil the
  // expected "4".
  session.Send({control_c});
  session.Type("\r");
  ASSERT_TRUE(session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), Cursor{8, kClosingWidth}));
  session.Type("\r");
  ExpectEnded(0, "");
}

TEST_F(VigenereE2eTest, CtrlCRaisedFromOutsideIsTheBreak) {
  session.Type("12");
  // Waits for the echo, since the break does not travel as a key and could otherwise overtake the
  // typed "12".
  ASSERT_TRUE(session.WaitRow(7, Prompt("12")));
  ASSERT_TRUE(session.RaiseCtrlC());
  ExpectEnded(255, "");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("12^C")}), Cursor{8, 0}));
}

TEST_F(VigenereE2eTest, CyrillicAndBoxDrawingCharactersAreEchoedAsThemselves) {
  session.Type("жЁ╬");
  ASSERT_TRUE(session.ExpectScreen(BannerAnd({Prompt("жЁ╬")}), Cursor{7, kPromptWidth + 3}));
  // A character code page 866 lacks is no key at all.
  session.Type("€\b\b\b4\r");
  // Three backspaces empty the answer only if the euro sign was never taken; otherwise "ж" would
  // remain and the answer would read "ж4".
  ASSERT_TRUE(session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), Cursor{8, kClosingWidth}));
  session.Type("\r");
  ExpectEnded(0, "");
}

TEST(VigenereE2eStartTest, AReportThatStandardOutputRefusesGoesToStandardError) {
  ConsoleSession session(ConsoleSession::Console::kOwn, ConsoleSession::StandardOutput::kRefusing);
  ASSERT_EQ(session.StartError(), "");
  ASSERT_TRUE(session.ExpectScreen(BannerAnd({kPrompt}), Cursor{7, kPromptWidth}));
  session.Type("x\r");
  EXPECT_EQ(session.WaitExit(), 106u);
  const std::string error = session.Stderr();
  // Only the start is compared, as the rest of that line gives a reason that is not fixed here.
  EXPECT_EQ(error.rfind("vigenere: cannot write the report to standard output: ", 0), 0u) << error;
  // Everything after the first line break must be the whole report, unchanged.
  EXPECT_EQ(error.substr(error.find("\r\n") + 2), kMalformedAnswerReport);
  EXPECT_EQ(session.InputMode(), session.InputModeAtStart());
}

// Where standard error refuses the report too, it is lost, and the exit code still says what
// happened. (Under wine, a program started with both streams closed (>&- 2>&-) finds them
// holding wine's own working directory and its server's socket, and wine ends it with 0.)
TEST(VigenereE2eStartTest, AReportThatBothStreamsRefuseStillEndsWithItsCode) {
  ConsoleSession session(ConsoleSession::Console::kOwn,
                         ConsoleSession::StandardOutput::kBothRefusing);
  ASSERT_EQ(session.StartError(), "");
  ASSERT_TRUE(session.ExpectScreen(BannerAnd({kPrompt}), Cursor{7, kPromptWidth}));
  session.Type("x\r");
  EXPECT_EQ(session.WaitExit(), 106u);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Stderr(), "");
  EXPECT_EQ(session.InputMode(), session.InputModeAtStart());
}

TEST(VigenereE2eStartTest, WithoutAConsoleItSaysSoOnStandardErrorAndExitsWithOne) {
  ConsoleSession session(ConsoleSession::Console::kNone);
  ASSERT_EQ(session.StartError(), "");
  EXPECT_EQ(session.WaitExit(), 1u);
  const std::string error = session.Stderr();
  EXPECT_EQ(error.rfind("vigenere: ", 0), 0u) << error;
  // One line.
  EXPECT_EQ(error.find("\r\n"), error.size() - 2) << error;
  EXPECT_EQ(session.Stdout(), "");
  // The failed start must leave no file behind either.
  EXPECT_EQ(session.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace windows_e2e
