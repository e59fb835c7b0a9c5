// The menu over a scripted terminal: the start screen, the answers it takes, ignores and stops
// on, and the line editing a user does at its prompt. The screen is checked on the console's
// model, which the renderer tests show the terminal follows.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "tests/support/fake_program.h"

namespace app {
namespace {

constexpr char kBackspace = 8;
constexpr char kRecallAll = 6;

std::string Prompt() { return std::string(messages::kMenuPrompt.view()); }
// The prompt as a row shows it: its closing blank is no character on the screen.
std::string PromptRow() { return Prompt().substr(0, Prompt().size() - 1); }
std::string Closing() { return std::string(messages::kClosing.view()); }
int PromptLength() { return static_cast<int>(messages::kMenuPrompt.size()); }

class MenuTest : public ::testing::Test {
 protected:
  // Runs the menu until the program ends: the script running out ends it as a hang-up (129).
  int Run() { return RunMenuOf(program_); }
  static int RunMenuOf(fakes::FakeProgram& program) {
    Io io{program.console, program.faults, program.io};
    const std::optional<int> code = program.Run([&] { RunMenu(io); });
    if (!code) ADD_FAILURE() << "the menu returned";
    return code.value_or(-1);
  }
  const textio::Screen& screen() const { return program_.console.screen(); }
  std::string RowText(int row) const { return program_.Row(row); }

  fakes::FakeProgram program_;
  fakes::FakeTerminal& terminal_ = program_.terminal;
};

TEST_F(MenuTest, StartScreenIsTheBannerTheMenuAndThePrompt) {
  EXPECT_EQ(Run(), 129);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(RowText(row), messages::kBanner[row].view()) << "row " << row;
  }
  EXPECT_EQ(RowText(7), PromptRow());
  for (int row = 8; row < 25; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{PromptLength(), 7}));
  // The screen is cleared first, then every line and the prompt are one hand-over each.
  ASSERT_EQ(terminal_.writes().size(), 9u);
  EXPECT_EQ(terminal_.writes()[0], fakes::kClearMark);
  EXPECT_EQ(program_.process.standard_output, "");
}

// Keys typed at the first prompt (each byte one key, 13 is Enter), how the program ends (0 after
// the answer 4 and one more Enter, 129 when the script runs out while it waits) and the rows the
// screen then shows from the prompt's row on.
struct AnswerCase {
  const char* what;
  std::string keys;
  int exit_code;
  std::vector<std::pair<int, std::string>> rows;
  std::optional<textio::CursorPosition> cursor;
  // The last hand-over to the terminal, where it tells what the program did last.
  std::optional<std::string> last_hand_over;
};

TEST_F(MenuTest, AnswersAtThePrompt) {
  const AnswerCase cases[] = {
      // The closing text and the end.
      {"four writes the closing text and ends after one more Enter",
       "4\r\r",
       0,
       {{7, Prompt() + "4"}, {8, Closing()}},
       textio::CursorPosition{0, 9},
       {}},
      {"four waits for the second Enter",
       "4\r",
       129,
       {{8, Closing()}},
       textio::CursorPosition{static_cast<int>(Closing().size()), 8},
       {}},
      {"answers are kept in sixteen bits", "65540\r\r", 0, {{8, Closing()}}, {}, {}},
      // The second prompt and the closing text follow the line end at once, on one row.
      {"several numbers on one line are taken without waiting",
       "5 4\r\r",
       0,
       {{7, Prompt() + "5 4"}, {8, Prompt() + Closing()}},
       {},
       {}},

      // Answers that are ignored.
      {"Enter alone moves to the next line and keeps waiting",
       "\r",
       129,
       {{8, ""}},
       textio::CursorPosition{0, 8},
       "\r\n"},
      {"other numbers write the prompt again without the menu",
       "7\r-1\r0\r",
       129,
       {{7, Prompt() + "7"},
        {8, Prompt() + "-1"},
        {9, Prompt() + "0"},
        {10, PromptRow()},
        {11, ""}},
       {},
       {}},

      // Line editing at the prompt.
      // 125 blanks, then 4, then a 5 that would make the answer 45 if it were taken.
      {"the 127th character is ignored",
       std::string(125, ' ') + "45\r\r",
       0,
       {{9, Closing()}},
       {},
       {}},
      {"Ctrl-F as the first key retypes the previous line",
       std::string("7\r") + kRecallAll + "\r",
       129,
       {{8, Prompt() + "7"}, {9, PromptRow()}},
       {},
       {}},
      {"the retyped line can be edited into the answer",
       std::string("7\r") + kRecallAll + kBackspace + "4\r\r",
       0,
       {{8, Prompt() + "4"}, {9, Closing()}},
       {},
       {}},
      // The prompt and 54 blanks reach column 77: 4, a and b fill the row, c wraps to the next.
      // a and b are gone from the line (the answer is 4) but stay on the upper row.
      {"erasing back over a wrap leaves the upper row visible",
       std::string(54, ' ') + "4abc" + std::string(3, kBackspace) + "\r\r",
       0,
       {{7, Prompt() + std::string(54, ' ') + "4ab"}, {8, ""}, {9, Closing()}},
       {},
       {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeProgram program;
    program.terminal.Type(c.keys);
    EXPECT_EQ(RunMenuOf(program), c.exit_code);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(program.Row(row), text) << "row " << row;
    if (c.cursor) {
      EXPECT_EQ(program.console.screen().cursor(), *c.cursor);
    }
    if (c.last_hand_over) {
      EXPECT_EQ(program.terminal.writes().back(), *c.last_hand_over);
    }
    EXPECT_EQ(program.process.standard_output, "");
  }
}

TEST_F(MenuTest, DecryptionLeavesTheRestOfTheAnswerLineForTheNextAnswer) {
  // Decryption reads nothing from the console: the second 3 and then the 4 come from the same
  // line, each right behind the prompt it follows.
  program_.disk.AddFile(KeyFileName, "LEMON");
  program_.disk.AddFile(CipherFileName, "LXFOPVEFRNHR");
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
    fakes::FakeProgram program;
    program.terminal.TypeLine(answer).TypeLine("4").Enter();
    EXPECT_EQ(RunMenuOf(program), 106);
    EXPECT_EQ(program.process.standard_output, "Runtime error 106 at 0001:0040.\r\n");
    // The echo of Enter is the last thing on the screen.
    EXPECT_EQ(program.terminal.writes().back(), "\r\n");
    EXPECT_EQ(program.Row(8), "");
    EXPECT_EQ(program.process.release_calls, 1);
  }
}

TEST_F(MenuTest, CtrlBreakWhileTypingStopsBehindTheTypedCharacters) {
  terminal_.Type("12").Break().TypeLine("4").Enter();
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(RowText(7), Prompt() + "12^C");
  EXPECT_EQ(screen().cursor(), (textio::CursorPosition{0, 8}));
  EXPECT_EQ(terminal_.discard_calls(), 1);
  EXPECT_EQ(program_.process.standard_output, "");
}

}  // namespace
}  // namespace app
