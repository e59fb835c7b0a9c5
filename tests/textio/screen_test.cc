// The screen model on tiny screens: every case writes bytes and compares the whole grid, drawn
// inline between bars, and the cursor.
#include "textio/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace textio {
namespace {

using namespace std::string_view_literals;

// The characters of every row between bars, one row a line, starting with a line end so that
// the expected grids line up in the source.
std::string Grid(const Screen& screen) {
  std::string grid = "\n";
  for (int row = 0; row < screen.rows(); ++row) {
    grid += '|';
    for (int column = 0; column < screen.columns(); ++column) {
      // The cell's byte goes in unchanged, a zero byte too, so an expected grid that holds one
      // must be a view that carries its length.
      grid += static_cast<char>(screen.At(column, row).character);
    }
    grid += "|\n";
  }
  return grid;
}

// Puts exactly as many bytes as the view holds: a zero byte is put like any other and ends
// nothing.
void PutAll(Screen& screen, std::string_view bytes) {
  for (char byte : bytes) screen.Put(static_cast<std::uint8_t>(byte));
}

struct ScreenCase {
  const char* name;
  // A plain literal becomes a view that stops at its first zero byte; bytes with a zero inside
  // need the sv suffix, and so does their grid.
  std::string_view bytes;
  std::string_view grid;
  CursorPosition cursor;
};

TEST(ScreenTest, FiveByThreeGrids) {
  // A raw grid opens with a line end, as Grid's result does. Example of a scroll: 15 glyphs fill 5
  // by 3 cells, the 15th wraps past row 2, so the rows move up one and the cursor ends at column 0
  // of the emptied row 2.
  const ScreenCase cases[] = {
      {"glyphs move the cursor right",
       "abc",
       R"(
|abc  |
|     |
|     |
)",
       {3, 0}},
      {"the fifth glyph wraps at once",
       "abcde",
       R"(
|abcde|
|     |
|     |
)",
       {0, 1}},
      {"the sixth glyph lands on the next row",
       "abcdef",
       R"(
|abcde|
|f    |
|     |
)",
       {1, 1}},
      {"a line of exactly the width and a line end leave an empty row",
       "abcde\r\nx",
       R"(
|abcde|
|     |
|x    |
)",
       {1, 2}},
      {"carriage return goes to column 0 and overwrites",
       "abc\rX",
       R"(
|Xbc  |
|     |
|     |
)",
       {1, 0}},
      {"line feed keeps the column",
       "ab\nc",
       R"(
|ab   |
|  c  |
|     |
)",
       {3, 1}},
      {"line feed on the last row scrolls",
       "1\r\n2\r\n3\r\n4",
       R"(
|2    |
|3    |
|4    |
)",
       {1, 2}},
      {"the bottom-right cell scrolls at once",
       "abcdefghijklmno",
       R"(
|fghij|
|klmno|
|     |
)",
       {0, 2}},
      {"backspace moves left and erases nothing",
       "abc\b\bX",
       R"(
|aXc  |
|     |
|     |
)",
       {2, 0}},
      {"backspace at column 0 after a wrap stays on its row",
       "abcdef\b\b\b",
       R"(
|abcde|
|f    |
|     |
)",
       {0, 1}},
      {"erasing over a wrap blanks column 0 only",
       "abcdef\b \b\b \b",
       R"(
|abcde|
|     |
|     |
)",
       {0, 1}},
      {"control positions are drawn as cells",
       "\x01\x00\x7F\x1B"sv,
       "\n|\x01\x00\x7F\x1B |\n|     |\n|     |\n"sv,
       {4, 0}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case, so no cell or cursor position carries over from the case before.
    Screen screen(5, 3);
    PutAll(screen, c.bytes);
    EXPECT_EQ(Grid(screen), std::string(c.grid));
    EXPECT_EQ(screen.cursor(), c.cursor);
  }
}

// Each glyph fills its row. After "a" the cursor is on row 1; "b" and "c" are each drawn there and
// scrolled up at once, so "c" ends on row 0 above an empty row.
TEST(ScreenTest, OneColumnScreenWrapsAfterEveryGlyph) {
  Screen screen(1, 2);
  PutAll(screen, "abc");
  EXPECT_EQ(Grid(screen), "\n|c|\n| |\n");
  EXPECT_EQ(screen.cursor(), (CursorPosition{0, 1}));
}

TEST(ScreenTest, TextAttributeFillsDrawnClearedAndScrolledInCells) {
  constexpr std::uint8_t kAttribute = 0x1E;
  Screen screen(3, 2, kAttribute);
  PutAll(screen, "abcdefg");  // Scrolls once.
  // The grid is now "def" above "g": the loop meets drawn cells and, after the "g", the two blanks
  // that came in with the scroll.
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(screen.At(column, row).attribute, kAttribute) << column << "," << row;
    }
  }
  screen.Clear();
  EXPECT_EQ(Grid(screen), "\n|   |\n|   |\n");
  EXPECT_EQ(screen.cursor(), (CursorPosition{0, 0}));
  // Grid compares characters only, so one whole cell is compared to show that clearing keeps the
  // screen's attribute.
  EXPECT_EQ(screen.At(2, 1), (Cell{' ', kAttribute}));
}

TEST(ScreenTest, ResetGivesAtLeastOneCellAndAScreenWithoutCellsIgnoresWriting) {
  // A default screen has no cells; Put and Clear must return without touching any.
  Screen unsized;
  unsized.Put('a');
  unsized.Clear();
  EXPECT_EQ(unsized.columns(), 0);

  Screen screen(0, 0);
  EXPECT_EQ(screen.columns(), 1);
  EXPECT_EQ(screen.rows(), 1);
  // The glyph fills the only cell, wraps and scrolls, which brings the cursor back to where it
  // was.
  screen.Put('a');
  EXPECT_EQ(screen.cursor(), (CursorPosition{0, 0}));
}

}  // namespace
}  // namespace textio
