// The VT renderer against a real terminal emulator: the screen model's changes for each case
// become bytes that are fed into libvterm, whose screen and cursor must then equal the model's,
// cell by cell.
#include "host/vt/renderer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "host/vt/glyph_table.h"
#include "tests/support/posix/vt_screen.h"
#include "text/cp866.h"
#include "textio/screen.h"

namespace host {
namespace {

using textio::Screen;

using namespace std::string_view_literals;

using posix_test::VtScreen;

// Every cell of the emulator shows the glyph of the model's byte, and the cursors agree.
void ExpectEmulatorShows(const VtScreen& emulator, const Screen& screen) {
  for (int row = 0; row < screen.rows(); ++row) {
    for (int column = 0; column < screen.columns(); ++column) {
      EXPECT_EQ(emulator.At(column, row), text::kCp866Glyphs[screen.At(column, row).character])
          << "column " << column << ", row " << row;
    }
  }
  EXPECT_EQ(emulator.Cursor(), screen.cursor());
}

// Only the listed escape sequences and the three moves CR, LF and BS: no other control byte,
// no DEL, no colour.
void ExpectOnlyKnownControls(const std::string& bytes) {
  static const std::regex kEscapes("\x1b\\[(H|2J|[0-9]+;[0-9]+H)");
  const std::string rest = std::regex_replace(bytes, kEscapes, "");
  for (char byte : rest) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code == '\r' || code == '\n' || code == '\b') continue;
    EXPECT_TRUE(code >= 0x20 && code != 0x7F) << "control byte " << int{code};
  }
}

// Puts one byte through the model and appends what the renderer makes of its changes.
class ModelAndRenderer {
 public:
  explicit ModelAndRenderer(const GlyphTable& glyphs) : renderer_(glyphs) {}

  void Put(Screen& screen, std::uint8_t byte, std::string& out) const {
    screen.Put(byte);
    Render(screen, out);
  }
  void Clear(Screen& screen, std::string& out) const {
    screen.Clear();
    Render(screen, out);
  }
  void Redraw(const Screen& screen, std::string& out) const {
    renderer_.Redraw(screen.Image(), out);
  }

 private:
  void Render(Screen& screen, std::string& out) const {
    renderer_.Render(screen.changes(), out);
    screen.ForgetChanges();
  }

  VtRenderer renderer_;
};

struct OutputCase {
  const char* name;
  std::string_view bytes;
};

TEST(VtRendererTest, EmulatorFollowsTheModel) {
  const OutputCase cases[] = {
      {"the last column", "abcde"},
      {"a glyph after the wrap", "abcdefg"},
      {"the bottom-right cell", "abcdefghijklmno"},
      {"the bottom-right cell, then more", "abcdefghijklmnopq"},
      {"backspace after a wrap", "abcde\b\bX"},
      {"erasing back over a wrap", "abcdefg\b \b\b \b\b \b"},
      {"backspace in column 0 of the first row", "\b\bab"},
      {"CR LF on the last row", "1\r\n2\r\n3\r\n4\r\n5"},
      {"LF alone keeps the column and scrolls", "ab\n\n\n\nc"},
      {"CR after a wrap", "abcdef\rZ"},
      {"a full line then a line end leaves an empty row", "abcde\r\nx"},
      {"Cyrillic glyphs", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\xF0\xF1"},
      {"box drawing and the last byte", "\xB0\xB1\xB2\xC9\xCD\xBB\xFF\xFE"},
      {"control-byte glyphs", "\x01\x02\x07\x09\x0B\x0C\x0E\x1A\x1B\x1F\x7F\x00"sv},
  };
  const host::GlyphTable glyphs = host::GlyphTable::Utf8();
  const ModelAndRenderer output(glyphs);
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(5, 3);
    VtScreen emulator(5, 3);
    std::string bytes;
    for (char byte : c.bytes) output.Put(screen, static_cast<std::uint8_t>(byte), bytes);
    emulator.Feed(bytes);
    ExpectEmulatorShows(emulator, screen);
    ExpectOnlyKnownControls(bytes);
  }
}

TEST(VtRendererTest, EachByteKeepsTheCursorsTogether) {
  // Byte by byte, so that a disagreement shows where it starts, on a screen that scrolls.
  const host::GlyphTable glyphs = host::GlyphTable::Utf8();
  const ModelAndRenderer output(glyphs);
  Screen screen(4, 2);
  VtScreen emulator(4, 2);
  for (char byte : "abcd\bef\r\n\x01\x7F\b\b\bgh\nijklm\r\rn\b"sv) {
    SCOPED_TRACE(int{static_cast<std::uint8_t>(byte)});
    std::string bytes;
    output.Put(screen, static_cast<std::uint8_t>(byte), bytes);
    emulator.Feed(bytes);
    ExpectEmulatorShows(emulator, screen);
  }
}

TEST(VtRendererTest, ClearHomesAndErasesWithoutTouchingTheScrollback) {
  const host::GlyphTable glyphs = host::GlyphTable::Utf8();
  const ModelAndRenderer output(glyphs);
  Screen screen(5, 3);
  VtScreen emulator(5, 3);
  emulator.Feed("old\r\nstuff");
  std::string bytes;
  output.Clear(screen, bytes);
  EXPECT_EQ(bytes, "\x1b[H\x1b[2J");
  for (char byte : "new"sv) output.Put(screen, static_cast<std::uint8_t>(byte), bytes);
  emulator.Feed(bytes);
  ExpectEmulatorShows(emulator, screen);
}

TEST(VtRendererTest, RedrawRestoresTheModelOverAnythingTheShellWrote) {
  const host::GlyphTable glyphs = host::GlyphTable::Utf8();
  const ModelAndRenderer output(glyphs);
  Screen screen(5, 4);
  std::string ignored;
  // A full row, a row with trailing blanks, an empty row, and the cursor inside the last.
  for (char byte : "abcde\x8F\x01 x\r\n\r\n  z\b"sv) {
    output.Put(screen, static_cast<std::uint8_t>(byte), ignored);
  }
  VtScreen emulator(5, 4);
  emulator.Feed("$ fg\r\nshell output that wraps around\r\n$ ");
  std::string bytes;
  output.Redraw(screen, bytes);
  emulator.Feed(bytes);
  ExpectEmulatorShows(emulator, screen);
  ExpectOnlyKnownControls(bytes);
  // Rows are placed one by one, trailing blanks and empty rows left out.
  EXPECT_EQ(bytes,
            "\x1b[H\x1b[2J\x1b[1;1Habcde\x1b[2;1H\xD0\x9F\xE2\x98\xBA x\x1b[4;1H  z\x1b[4;3H");
}

// Every erase of the display sets the model's rows as the scroll region where the window has
// more rows; otherwise nothing changes.
TEST(VtRendererTest, EveryEraseSetsTheScrollRegionWhereTheWindowIsTaller) {
  struct Case {
    int window_rows;
    int model_rows;
    std::string erase;
  };
  const Case cases[] = {
      {1100, 1024, "\x1b[1;1024r\x1b[H\x1b[2J"},
      {1024, 1024, "\x1b[H\x1b[2J"},
      {24, 24, "\x1b[H\x1b[2J"},
      {0, 25, "\x1b[H\x1b[2J"},
  };
  const GlyphTable glyphs = GlyphTable::Utf8();
  const std::vector<Cell> cells(2 * 1024);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.window_rows);
    VtRenderer renderer(glyphs);
    renderer.KeepScrollRegion(test.window_rows, test.model_rows);
    EXPECT_EQ(renderer.KeepsScrollRegion(), test.window_rows > test.model_rows);
    const ScreenChange clear{ScreenChange::Kind::kClear, {}, {}};
    std::string out;
    renderer.Render(std::span(&clear, 1), out);
    EXPECT_EQ(out, test.erase);
    out.clear();
    renderer.Redraw({2, test.model_rows, cells, {0, 3}, 0x07}, out);
    EXPECT_EQ(out, test.erase + "\x1b[4;1H") << "the redraw sets it again";
  }
}

// A window wider and taller than the model shows it in its top-left part, in step: past the
// model's last column the model's own CR LF takes the terminal to the next row, and past its
// last row the scroll region scrolls the model's rows alone.
TEST(VtRendererTest, AWindowLargerThanTheModelShowsItInItsTopLeftInStep) {
  constexpr int kModelColumns = 5;
  constexpr int kModelRows = 3;
  constexpr int kWindowColumns = 9;
  constexpr int kWindowRows = 7;
  const GlyphTable glyphs = GlyphTable::Utf8();
  VtRenderer renderer(glyphs);
  renderer.KeepScrollRegion(kWindowRows, kModelRows);
  textio::Screen screen(kModelColumns, kModelRows);
  std::string bytes;
  screen.Clear();
  for (char byte : std::string_view("abcdefghijklmnopqrstuvwxyz0123\r\nXY")) {
    screen.Put(static_cast<std::uint8_t>(byte));
  }
  renderer.Render(screen.changes(), bytes);

  VtScreen emulator(kWindowColumns, kWindowRows);
  emulator.Feed(bytes);
  for (int row = 0; row < kWindowRows; ++row) {
    for (int column = 0; column < kWindowColumns; ++column) {
      const char32_t model = row < kModelRows && column < kModelColumns
                                 ? static_cast<char32_t>(screen.At(column, row).character)
                                 : U' ';
      EXPECT_EQ(emulator.At(column, row), model) << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(emulator.Cursor(), screen.cursor());
}

}  // namespace
}  // namespace host
