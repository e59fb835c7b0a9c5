// The line editor fed one key at a time: the line it leaves in the buffer and what it echoes,
// with the previous line's bytes in the buffer for the recall keys.
#include "textio/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace textio {
namespace {

using namespace std::string_view_literals;

struct Typed {
  std::string line;
  std::string echo;
  bool complete = false;
  std::size_t end = 0;
};

// Fills the buffer with `previous` (the earlier contents, which end at `previous_end`), starts
// a line and feeds every byte of `keys` as one key, stopping at the key that completes it.
Typed TypeKeys(std::string_view previous, std::size_t previous_end, std::string_view keys) {
  std::array<std::uint8_t, LineInput::kBufferSize> buffer{};
  for (std::size_t i = 0; i < previous.size(); ++i) {
    buffer[i] = static_cast<std::uint8_t>(previous[i]);
  }
  LineInput input(buffer);
  input.Begin(previous_end);
  Typed typed;
  for (char key : keys) {
    const LineInput::KeyResult result = input.Feed(static_cast<std::uint8_t>(key));
    for (std::uint8_t byte : result.echo.view()) typed.echo += static_cast<char>(byte);
    if (result.complete) {
      typed.complete = true;
      typed.end = input.end();
      break;
    }
  }
  typed.line.assign(reinterpret_cast<const char*>(buffer.data()), input.length());
  return typed;
}

struct LineCase {
  const char* name;
  std::string_view previous;  // the buffer's earlier contents, ending with the line end
  std::string_view keys;
  std::string_view line;
  std::string_view echo;
};

TEST(LineInputTest, EditingKeys) {
  const LineCase cases[] = {
      // Typing and Enter.
      {"characters are stored and echoed", "", "abc\r", "abc", "abc\r\n"},
      {"Enter alone gives an empty line", "", "\r", "", "\r\n"},
      {"bytes 127 to 255 are characters", "", "\x7F\x80\xE0\xFF\r", "\x7F\x80\xE0\xFF",
       "\x7F\x80\xE0\xFF\r\n"},

      // Erasing.
      {"Backspace erases one character", "", "ab\bc\r", "ac", "ab\b \bc\r\n"},
      {"Ctrl-S erases one character", "", "ab\x13\r", "a", "ab\b \b\r\n"},
      {"Backspace on an empty line does nothing", "", "\b\ba\r", "a", "a\r\n"},
      {"Esc erases the whole line", "",
       "abc\x1B"
       "d\r",
       "d", "abc\b \b\b \b\b \bd\r\n"},
      {"Ctrl-A erases the whole line", "", "ab\x01\r", "", "ab\b \b\b \b\r\n"},
      {"Esc on an empty line does nothing", "", "\x1B\r", "", "\r\n"},

      // Recall from the previous line.
      {"Ctrl-D recalls one character", "hello\r\n", "\x04\x04\r", "he", "he\r\n"},
      {"Ctrl-F recalls up to the previous line end", "hello\r\n", "\x06\r", "hello", "hello\r\n"},
      {"Ctrl-F after typing recalls what lies beyond", "hello\r\n", "J\x06\r", "Jello",
       "Jello\r\n"},
      {"Ctrl-D at the previous line end does nothing", "hi\r\n", "\x06\x04\x04z\r", "hiz",
       "hiz\r\n"},
      {"erased characters can be recalled", "", "abcdef\x1B\x06\r", "abcdef",
       "abcdef\b \b\b \b\b \b\b \b\b \b\b \babcdef\r\n"},
      {"the recalled line can be edited", "hello\r\n", "\x06\b\bp!\r", "help!",
       "hello\b \b\b \bp!\r\n"},

      // Ignored keys.
      {"other control codes are ignored", "hello\r\n", "\t\x1A\x03\x00\x1C\x1F\x02\n\r"sv, "",
       "\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Typed typed = TypeKeys(c.previous, c.previous.size(), c.keys);
    EXPECT_TRUE(typed.complete);
    EXPECT_EQ(typed.line, c.line);
    EXPECT_EQ(typed.echo, c.echo);
    EXPECT_EQ(typed.end, c.line.size() + 2);
  }
}

TEST(LineInputTest, EnterStoresTheLineEndAfterTheLine) {
  std::array<std::uint8_t, LineInput::kBufferSize> buffer{};
  LineInput input(buffer);
  input.Begin(0);
  for (char key : "ab"sv) static_cast<void>(input.Feed(static_cast<std::uint8_t>(key)));
  EXPECT_FALSE(input.Feed('c').complete);
  EXPECT_TRUE(input.Feed('\r').complete);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), 5), "abc\r\n");
  EXPECT_EQ(input.end(), 5u);
}

TEST(LineInputTest, RecallStopsAtThePreviousEndEvenOverOlderBytes) {
  // The previous line "ab" ended at 4; "OLD" behind it is older still. Typing "wxyz" raises
  // the recall end to 4, and recall after erasing stops there although 'O' is printable.
  const Typed typed = TypeKeys("ab\r\nOLD", 4, "wxyz\x1B\x06\r");
  EXPECT_EQ(typed.line, "wxyz");
}

TEST(LineInputTest, FirstLineHasNothingToRecall) {
  const Typed typed = TypeKeys("", 0, "\x06\x04\r");
  EXPECT_EQ(typed.line, "");
  EXPECT_EQ(typed.echo, "\r\n");
}

TEST(LineInputTest, HundredTwentySeventhCharacterIsIgnoredWithoutEcho) {
  const std::string keys = std::string(127, 'x') + "\r";
  const Typed typed = TypeKeys("", 0, keys);
  EXPECT_EQ(typed.line, std::string(126, 'x'));
  EXPECT_EQ(typed.echo, std::string(126, 'x') + "\r\n");
  EXPECT_EQ(typed.end, 128u);
}

TEST(LineInputTest, RecallOfAFullLineStopsAtTheLimit) {
  // A full previous line fills the buffer with its line end: recall brings back all 126
  // characters and no more.
  const std::string previous = std::string(126, 'q') + "\r\n";
  const Typed typed = TypeKeys(previous, previous.size(), "\x06\x04z\r");
  EXPECT_EQ(typed.line, std::string(126, 'q'));
  EXPECT_EQ(typed.echo, std::string(126, 'q') + "\r\n");
}

}  // namespace
}  // namespace textio
