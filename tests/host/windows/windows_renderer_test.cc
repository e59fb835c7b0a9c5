// The console renderer on a real console, a windowless one of the test's own: what it draws,
// cell by cell with cursor and attributes, against the screen model, and the marks around the
// model left as they were.
#include "host/windows/renderer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/windows/test_console.h"
#include "text/cp866.h"
#include "textio/screen.h"

namespace host {
namespace {

using windows_test::ConsoleHandles;
using windows_test::Differences;
using windows_test::ExpectedCell;

// What the renderer draws, against the model, on a 6 x 4 model in the middle of a 12 x 8 patch
// of marks that must stay as they are.
class ConsoleRendererTest : public ::testing::Test {
 protected:
  static constexpr COORD kPatch{2, 3};
  static constexpr int kPatchColumns = 12;
  static constexpr int kPatchRows = 8;
  static constexpr COORD kOrigin{5, 5};
  static constexpr wchar_t kMark = L'#';
  static constexpr WORD kMarkAttribute = 0x4F;
  static constexpr std::uint8_t kModelAttribute = 0x1E;

  void SetUp() override {
    ASSERT_NE(console.output, INVALID_HANDLE_VALUE);
    for (SHORT row = 0; row < kPatchRows; ++row) {
      const COORD start{kPatch.X, static_cast<SHORT>(kPatch.Y + row)};
      DWORD written = 0;
      FillConsoleOutputCharacterW(console.output, kMark, kPatchColumns, start, &written);
      FillConsoleOutputAttribute(console.output, kMarkAttribute, kPatchColumns, start, &written);
    }
  }

  // The marks around the model are all still there.
  void ExpectPatchAroundModelKept() {
    const SMALL_RECT patch{kPatch.X, kPatch.Y, static_cast<SHORT>(kPatch.X + kPatchColumns - 1),
                           static_cast<SHORT>(kPatch.Y + kPatchRows - 1)};
    EXPECT_EQ(Differences(console.output, patch,
                          [&](int column, int row) {
                            const int model_column = kPatch.X + column - kOrigin.X;
                            const int model_row = kPatch.Y + row - kOrigin.Y;
                            if (model_column >= 0 && model_column < screen.columns() &&
                                model_row >= 0 && model_row < screen.rows()) {
                              const Cell& cell = screen.At(model_column, model_row);
                              return ExpectedCell{
                                  static_cast<wchar_t>(text::kCp866Glyphs[cell.character]),
                                  cell.attribute};
                            }
                            return ExpectedCell{kMark, kMarkAttribute};
                          }),
              "");
  }

  bool Show() {
    const bool shown = renderer.Show({screen.changes(), screen.Image()});
    screen.ForgetChanges();
    return shown;
  }

  ConsoleHandles console;
  textio::Screen screen{6, 4, kModelAttribute};
  ConsoleRenderer renderer{console.output, kOrigin};
};

// One step of a case: bytes put through the model and shown as one hand-over, a clear shown
// as one, or a redraw of a console whose cells were written over.
struct Step {
  enum class Kind { kHandOver, kClear, kRedraw };
  Kind kind;
  std::string bytes;
};

Step HandOver(std::string bytes) { return {Step::Kind::kHandOver, std::move(bytes)}; }
const Step kClearStep{Step::Kind::kClear, ""};
const Step kRedrawStep{Step::Kind::kRedraw, ""};

TEST_F(ConsoleRendererTest, EveryHandOverLeavesTheConsoleShowingTheModel) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  std::string every_control_position;
  for (int byte = 0; byte < 0x20; ++byte) {
    if (byte != '\r' && byte != '\n' && byte != '\b')
      every_control_position += static_cast<char>(byte);
  }
  every_control_position += '\x7F';
  const std::vector<Case> cases = {
      {"text on the first row", {HandOver("abc")}},
      {"a wrap past the last column", {HandOver("abcdefgh")}},
      {"line ends", {HandOver("ab\r\ncd"), HandOver("\r\n"), HandOver("e")}},
      {"a scroll on the last row", {HandOver("1\r\n2\r\n3\r\n4\r\n5")}},
      {"scrolls over several hand-overs",
       {HandOver("1\r\n2\r\n3\r\n"), HandOver("4\r\n"), HandOver("5\r\n6"), HandOver("\r\n")}},
      {"as many scrolls at the bottom as the model has rows, in one hand-over",
       {HandOver("1\r\n2\r\n3\r\n4"), HandOver("\r\n\r\n\r\n\r\n")}},
      {"more scrolls than rows in one hand-over",
       {HandOver("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni")}},
      {"text drawn before and after scrolls in one hand-over",
       {HandOver("xx\r\n\r\n\r\nyy\r\nzz\r\nww")}},
      {"the last cell, which wraps and scrolls", {HandOver("abcdefghijklmnopqrstuvwx")}},
      {"the last cell, then more", {HandOver("abcdefghijklmnopqrstuvw"), HandOver("xyz")}},
      {"a backspace at column 0 stays there", {HandOver("ab\r\n\b\bc")}},
      {"backspaces within a row and overwriting", {HandOver("abcd\b\bX"), HandOver("\b\b\bY")}},
      {"a clear, then text", {HandOver("abc\r\ndef\r\nghi"), kClearStep, HandOver("jk")}},
      {"a clear and text in one hand-over", {HandOver("abc\r\n\r\n\r\n\r\nz"), kClearStep}},
      {"a redraw of cells written over", {HandOver("ab\r\ncd\r\nef"), kRedrawStep}},
      {"Cyrillic letters, box drawing and symbols",
       {HandOver("\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1"),
        HandOver("\r\n\xC9\xCD\xBB\xB0\xDB\xFF\xFC")}},
      {"the pictures at the control positions", {HandOver(every_control_position)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(screen.Reset(6, 4, kModelAttribute));
    // Every case starts from a blank model on the console, as after the clear at start.
    screen.Clear();
    ASSERT_TRUE(Show());
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step + 1));
      switch (c.steps[step].kind) {
        case Step::Kind::kHandOver:
          for (char byte : c.steps[step].bytes) screen.Put(static_cast<std::uint8_t>(byte));
          ASSERT_TRUE(Show());
          break;
        case Step::Kind::kClear:
          screen.Clear();
          ASSERT_TRUE(Show());
          break;
        case Step::Kind::kRedraw: {
          for (SHORT row = 0; row < 4; ++row) {
            DWORD written = 0;
            FillConsoleOutputCharacterW(console.output, L'X', 6,
                                        {kOrigin.X, static_cast<SHORT>(kOrigin.Y + row)}, &written);
          }
          ASSERT_TRUE(renderer.Redraw(screen.Image()));
          break;
        }
      }
      ExpectConsoleShows(console, kOrigin, screen);
      ExpectPatchAroundModelKept();
    }
  }
}

TEST_F(ConsoleRendererTest, AConsoleThatIsGoneFailsTheHandOver) {
  ConsoleRenderer gone{INVALID_HANDLE_VALUE, kOrigin};
  screen.Put('a');
  EXPECT_FALSE(gone.Show({screen.changes(), screen.Image()}));
  EXPECT_FALSE(gone.Redraw(screen.Image()));
}

}  // namespace
}  // namespace host
