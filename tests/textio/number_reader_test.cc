// The number reader: the pure conversion of one token, then the token collection over a source
// of lines with the 106 it leaves for a token that is not a number.
#include "textio/number_reader.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace textio {
namespace {

struct NumberCase {
  std::string_view token;
  std::int32_t value;
};

// Hexadecimal digits give a 32-bit pattern, so $FFFFFFFF is -1, and a minus sign then negates it:
// -$FFFFFFFF is 1, and -$80000000 remains the lowest value. That value is written as -2147483647 -
// 1 because 2147483648 alone does not fit an int.
TEST(ParseNumberTest, Accepted) {
  const NumberCase cases[] = {
      // Decimal.
      {"0", 0},
      {"7", 7},
      {"+2", 2},
      {"-1", -1},
      {"0002", 2},
      {"-0", 0},
      {"65537", 65537},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"00000000000000000000000000000001", 1},
      // Hexadecimal.
      {"$2", 2},
      {"$10001", 0x10001},
      {"$aBcD", 0xABCD},
      {"+$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"-$1", -1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", -2147483647 - 1},
      {"$000000000FFFFFFFF", -1},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(ParseNumber(c.token), std::optional<std::int32_t>(c.value));
  }
}

// A token is at most one sign, then an optional $, then at least one digit, with nothing before or
// after. Blanks are rejected too, as skipping them is left to ReadNumber.
TEST(ParseNumberTest, RejectedNotANumber) {
  const std::string_view cases[] = {
      "",    "+",   "-",   "$",   "+$",  "-$", "abc", "2x", "x2", "1.5", "1,5", "$G",   "$1g",
      "0x1", "++1", "+-1", "$-1", "$+1", "1+", "1-",  "1$", "--", "1 ",  " 1",  "\x80", "1\xFF",
  };
  for (std::string_view token : cases) {
    SCOPED_TRACE(token);
    EXPECT_EQ(ParseNumber(token), std::nullopt);
  }
}

// The value decides, not the number of digits: $100000000 needs a 33rd bit and is refused, while
// $000000000FFFFFFFF is accepted above.
TEST(ParseNumberTest, OutOfRange) {
  const std::string_view cases[] = {
      "2147483648", "-2147483649", "+2147483648", "4294967296", "99999999999999999999999999999999",
      "$100000000", "-$100000000", "$FFFFFFFFF",
  };
  for (std::string_view token : cases) {
    SCOPED_TRACE(token);
    EXPECT_EQ(ParseNumber(token), std::nullopt);
  }
}

// A source of whole lines, each given the line end a typed line has, counting its refills.
class Lines {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // ReadNumber over the lines, taking the next one whenever the buffer is used up.
  std::int32_t ReadNumber(IoState& io) {
    // The qualified name is needed, since the plain one would find this member function. The
    // reader calls the lambda when it needs another line.
    return textio::ReadNumber(input_, io, [this] { return Refill(); });
  }
  // The bytes not yet read of the current line.
  std::string Unread() const {
    const std::span<const std::uint8_t> rest = input_.rest();
    return std::string(rest.begin(), rest.end());
  }
  std::size_t lines_taken() const { return next_; }

 private:
  // False tells the reader that no line is left. Otherwise the next line overwrites the buffer
  // from its start, and Filled then gives its length; the line and its two end bytes must fit the
  // buffer.
  bool Refill() {
    if (next_ == lines_.size()) return false;
    const std::string line = lines_[next_++] + "\r\n";
    for (std::size_t i = 0; i < line.size(); ++i) {
      input_.bytes()[i] = static_cast<std::uint8_t>(line[i]);
    }
    input_.Filled(line.size());
    return true;
  }

  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  InputBuffer input_;
};

std::int32_t ReadNumber(Lines& source, IoState& io) { return source.ReadNumber(io); }

// The blanks before the number are used up, but the one that ends it stays unread.
TEST(ReadNumberTest, SkipsBlanksAndLineEndsAcrossLinesAndLeavesTheRestUnread) {
  Lines source({"", "   \t", "  42 rest"});
  IoState io;
  EXPECT_EQ(ReadNumber(source, io), 42);
  EXPECT_EQ(io.PendingIoCode, 0);
  EXPECT_EQ(source.lines_taken(), 3u);
  EXPECT_EQ(source.Unread(), " rest\r\n");
}

TEST(ReadNumberTest, SeveralNumbersOnOneLineAreReadWithoutANewLine) {
  Lines source({"5 2"});
  IoState io;
  EXPECT_EQ(ReadNumber(source, io), 5);
  EXPECT_EQ(ReadNumber(source, io), 2);
  EXPECT_EQ(source.lines_taken(), 1u);
  EXPECT_EQ(source.Unread(), "\r\n");
}

// Of the 34 characters the first 32, all zeros, make one token. The remaining "01" is read as the
// next number without a new line.
TEST(ReadNumberTest, ATokenOfMoreThanThirtyTwoCharactersIsReadAsTwo) {
  Lines source({std::string(33, '0') + "1"});
  IoState io;
  EXPECT_EQ(ReadNumber(source, io), 0);
  EXPECT_EQ(source.Unread(), "01\r\n");
  EXPECT_EQ(ReadNumber(source, io), 1);
  EXPECT_EQ(io.PendingIoCode, 0);
  EXPECT_EQ(source.lines_taken(), 1u);
}

// The whole token 2x is consumed, not just its valid first digit, so reading stops at the blank
// before the 3.
TEST(ReadNumberTest, MalformedTokenLeaves106AndZeroAndTheRestUnread) {
  Lines source({"2x 3"});
  IoState io;
  EXPECT_EQ(ReadNumber(source, io), 0);
  EXPECT_EQ(io.PendingIoCode, kInvalidNumberCode);
  EXPECT_EQ(source.Unread(), " 3\r\n");
}

// The earlier code is kept and not replaced, the result is 0, and the source is not even asked for
// a line.
TEST(ReadNumberTest, NothingIsReadWhileACodeIsPending) {
  Lines source({"7"});
  IoState io;
  io.PendingIoCode = 2;
  EXPECT_EQ(ReadNumber(source, io), 0);
  EXPECT_EQ(io.PendingIoCode, 2);
  EXPECT_EQ(source.lines_taken(), 0u);
}

}  // namespace
}  // namespace textio
