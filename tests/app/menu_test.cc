// The menu over a scripted terminal: the start screen, the answers it takes, ignores and stops
// on, and the line editing a user does at its prompt. The screen is checked on the console's
// model, which the renderer tests show the terminal follows.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/messages.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_terminal.h"
#include "textio/console.h"
#include "textio/text_file.h"

namespace app {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kRecallAll = 6;

// The characters of a row of the model, trailing blanks left out.
std::string Row(const textio::Screen& screen, int row) {
  std::string text;
  for (int column = 0; column < screen.columns(); ++column) {
    text += static_cast<char>(screen.At(column, row).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Prompt() { return std::string(messages::kMenuPrompt.view()); }
std::string Closing() { return std::string(messages::kClosing.view()); }
int PromptLength() { return static_cast<int>(messages::kMenuPrompt.size()); }

class MenuTest : public ::testing::Test {
 protected:
  // Runs the menu until the program ends: the script running out ends it as a hang-up (129).
  int Run() {
    try {
      RunMenu(io_);
    } catch (const fakes::ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "the menu returned";
    return -1;
  }
  const textio::Screen& screen() const { return console_.screen(); }
  std::string RowText(int row) const { return Row(screen(), row); }

  fakes::FakeTerminal terminal_{{80, 25}};
  fakes::FakeProcess process_;
  fakes::FakeFileSystem file_system_;
  textio::IoState io_state_;
  textio::Console console_{terminal_, process_, io_state_};
  textio::TextFiles files_{file_system_, io_state_};
  Io io_{console_, files_};
};

TEST_F(MenuTest, StartScreenIsTheBannerTheMenuAndThePrompt) {
  EXPECT_EQ(Run(), 129);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(RowText(row), messages::kBanner[row].view()) << "row " << row;
  }
  EXPECT_EQ(RowText(7), Prompt().substr(0, Prompt().size() - 1));
  for (int row = 8; row < 25; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{PromptLength(), 7}));
  // The screen is cleared first, then every line and the prompt are one hand-over each.
  ASSERT_EQ(terminal_.writes().size(), 9u);
  EXPECT_EQ(terminal_.writes()[0], fakes::kClearMark);
  EXPECT_EQ(process_.standard_output, "");
}

TEST_F(MenuTest, AnswerFourWritesTheClosingTextAndEndsAfterOneMoreEnter) {
  terminal_.TypeLine("4").Enter();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RowText(7), Prompt() + "4");
  EXPECT_EQ(RowText(8), Closing());
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{0, 9}));
  EXPECT_EQ(process_.standard_output, "");
}

TEST_F(MenuTest, AnswerFourWaitsForTheSecondEnter) {
  terminal_.TypeLine("4");
  EXPECT_EQ(Run(), 129);  // The script ran out while the closing text waited.
  EXPECT_EQ(RowText(8), Closing());
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{static_cast<int>(Closing().size()), 8}));
}

TEST_F(MenuTest, EnterAloneMovesToTheNextLineAndKeepsWaiting) {
  terminal_.Enter();
  EXPECT_EQ(Run(), 129);
  EXPECT_EQ(terminal_.writes().back(), "\r\n");
  EXPECT_EQ(RowText(8), "");
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{0, 8}));
}

TEST_F(MenuTest, OtherNumbersWriteThePromptAgainWithoutTheMenu) {
  terminal_.TypeLine("7").TypeLine("-1").TypeLine("0");
  EXPECT_EQ(Run(), 129);
  EXPECT_EQ(RowText(7), Prompt() + "7");
  EXPECT_EQ(RowText(8), Prompt() + "-1");
  EXPECT_EQ(RowText(9), Prompt() + "0");
  EXPECT_EQ(RowText(10), Prompt().substr(0, Prompt().size() - 1));
  EXPECT_EQ(RowText(11), "");
}

TEST_F(MenuTest, AnswersAreKeptInSixteenBits) {
  terminal_.TypeLine("65540").Enter();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RowText(8), Closing());
}

TEST_F(MenuTest, SeveralNumbersOnOneLineAreTakenWithoutWaiting) {
  terminal_.TypeLine("5 4").Enter();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RowText(7), Prompt() + "5 4");
  // The second prompt and the closing text follow the line end at once, on one row.
  EXPECT_EQ(RowText(8), Prompt() + Closing());
}

TEST_F(MenuTest, DecryptionLeavesTheRestOfTheAnswerLineForTheNextAnswer) {
  // Decryption reads nothing from the console: the second 3 and then the 4 come from the same
  // line, each right behind the prompt it follows.
  file_system_.AddFile(KeyFileName, "LEMON");
  file_system_.AddFile(CipherFileName, "LXFOPVEFRNHR");
  terminal_.TypeLine("3 3 4").Enter();
  EXPECT_EQ(Run(), 0);
  const std::string decrypted[] = {
      std::string(messages::kKeyLoaded.view()),
      std::string(messages::kCiphertextLoaded.view()),
      std::string(messages::kDecrypted.view()),
      "ATTACKATDAWN",
  };
  EXPECT_EQ(RowText(7), Prompt() + "3 3 4");
  for (int turn = 0; turn < 2; ++turn) {
    const int row = 8 + 4 * turn;
    EXPECT_EQ(RowText(row), (turn == 0 ? "" : Prompt()) + decrypted[0]) << "turn " << turn;
    for (int line = 1; line < 4; ++line) EXPECT_EQ(RowText(row + line), decrypted[line]);
  }
  EXPECT_EQ(RowText(16), Prompt() + Closing());
  EXPECT_EQ(terminal_.keys_left(), 0u);
}

TEST_F(MenuTest, MalformedAnswersStopWithTheReportAndNothingElseOnTheScreen) {
  const std::string_view answers[] = {"abc",        "2x",          "+",         "$",
                                      "2147483648", "-2147483649", "$100000000"};
  for (std::string_view answer : answers) {
    SCOPED_TRACE(answer);
    fakes::FakeTerminal terminal({80, 25});
    fakes::FakeProcess process;
    textio::IoState io_state;
    textio::Console console(terminal, process, io_state);
    textio::TextFiles files(file_system_, io_state);
    Io io{console, files};
    terminal.TypeLine(answer).TypeLine("4").Enter();
    int code = -1;
    try {
      RunMenu(io);
    } catch (const fakes::ProgramExit& exit) {
      code = exit.code;
    }
    EXPECT_EQ(code, 106);
    EXPECT_EQ(process.standard_output, "Runtime error 106 at 0001:0040.\r\n");
    // The echo of Enter is the last thing on the screen.
    EXPECT_EQ(terminal.writes().back(), "\r\n");
    EXPECT_EQ(Row(console.screen(), 8), "");
    EXPECT_EQ(process.release_calls, 1);
  }
}

TEST_F(MenuTest, CtrlBreakWhileTypingStopsBehindTheTypedCharacters) {
  terminal_.Type("12").Break().TypeLine("4").Enter();
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(RowText(7), Prompt() + "12^C");
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{0, 8}));
  EXPECT_EQ(terminal_.discard_calls(), 1);
  EXPECT_EQ(process_.standard_output, "");
}

TEST_F(MenuTest, HundredTwentySeventhCharacterIsIgnored) {
  // 125 blanks, then 4, then a 5 that would make the answer 45 if it were taken.
  terminal_.Type(std::string(125, ' ') + "45").Enter().Enter();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RowText(9), Closing());
}

TEST_F(MenuTest, CtrlFAsTheFirstKeyRetypesThePreviousLine) {
  terminal_.TypeLine("7").Press(kRecallAll).Enter();
  EXPECT_EQ(Run(), 129);
  EXPECT_EQ(RowText(8), Prompt() + "7");
  EXPECT_EQ(RowText(9), Prompt().substr(0, Prompt().size() - 1));
}

TEST_F(MenuTest, RetypedLineCanBeEditedIntoTheAnswer) {
  terminal_.TypeLine("7").Press(kRecallAll).Press(kBackspace).Type("4").Enter().Enter();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RowText(8), Prompt() + "4");
  EXPECT_EQ(RowText(9), Closing());
}

TEST_F(MenuTest, ErasingBackOverAWrapLeavesTheUpperRowVisible) {
  // The prompt and 54 blanks reach column 77: 4, a and b fill the row, c wraps to the next.
  terminal_.Type(std::string(54, ' ') + "4abc");
  terminal_.Press(kBackspace).Press(kBackspace).Press(kBackspace).Enter().Enter();
  EXPECT_EQ(Run(), 0);
  // a and b are gone from the line (the answer is 4) but stay on the upper row.
  EXPECT_EQ(RowText(7), Prompt() + std::string(54, ' ') + "4ab");
  EXPECT_EQ(RowText(8), "");
  EXPECT_EQ(RowText(9), Closing());
}

}  // namespace
}  // namespace app
