// The line input fed any keys, its echo drawn on a screen model of any size from any cursor
// position, line after line. After every key: the line keeps at most 126 characters; the echo
// is exactly the characters the line gained, or one erasure (BS, blank, BS) per character it
// lost, or CR LF when Enter completes it, after which the buffer holds the line and CR LF; the
// cursor stays on the screen, where an independent model of the cursor puts it; and every
// character of the line is still shown in the cell it was drawn in, unless it has scrolled off.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "textio/line_input.h"
#include "textio/screen.h"

namespace {

// Where the echo puts the cursor, by the PC screen's rules, counted from the first row the run
// began on: a row that scrolls off the top keeps its number.
struct CursorModel {
  int columns;
  int rows;
  int column;
  int row;           // on the screen
  int scrolled = 0;  // rows scrolled off the top so far

  void LineFeed() {
    if (row + 1 < rows) {
      ++row;
    } else {
      ++scrolled;
    }
  }
  void Put(std::uint8_t byte) {
    if (byte == 13) {
      column = 0;
    } else if (byte == 10) {
      LineFeed();
    } else if (byte == 8) {
      if (column > 0) --column;
    } else if (++column == columns) {
      column = 0;
      LineFeed();
    }
  }
};

struct DrawnAt {
  int column;
  int absolute_row;  // row + scrolled when drawn
};

bool IsEditingKey(std::uint8_t code) {
  return code == 8 || code == 19 || code == 27 || code == 1 || code == 4 || code == 6 || code == 13;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputBytes input(data, size);
  const int columns = 1 + input.Byte() % 100;
  const int rows = 1 + input.Byte() % 30;
  textio::Screen screen(columns, rows);
  const int start_cells = (input.Byte() * 256 + input.Byte()) % (columns * rows);
  for (int i = 0; i < start_cells; ++i) screen.Put('.');

  // The previous line left in the buffer for recall: any bytes, then CR LF, as the console
  // leaves it; none at all, as at the start of the program.
  std::array<std::uint8_t, textio::LineInput::kBufferSize> buffer{};
  const std::size_t previous_length = input.Byte() % (textio::LineInput::kMaxLength + 1);
  for (std::size_t i = 0; i < previous_length; ++i) buffer[i] = input.Byte();
  buffer[previous_length] = 13;
  buffer[previous_length + 1] = 10;
  const std::size_t previous_end = previous_length == 0 ? 0 : previous_length + 2;

  CursorModel cursor{columns, rows, screen.cursor().column, screen.cursor().row};
  textio::LineInput line(buffer);
  line.Begin(previous_end);
  std::vector<DrawnAt> drawn;

  for (std::uint8_t code : input.Rest()) {
    const std::size_t before = line.length();
    const textio::LineInput::KeyResult result = line.Feed(code);
    const std::size_t after = line.length();
    const auto echo = result.echo.view();

    fuzz::Require(after <= textio::LineInput::kMaxLength, "the line keeps at most 126 characters");
    if (code >= 32) {
      fuzz::Require(after == (before < textio::LineInput::kMaxLength ? before + 1 : before),
                    "a character is stored while there is room, and only then");
      if (after > before) fuzz::Require(buffer[before] == code, "the character is stored");
    } else if (!IsEditingKey(code)) {
      fuzz::Require(after == before && echo.empty(), "other control keys are ignored");
    }

    if (result.complete) {
      fuzz::Require(code == 13 && after == before, "only Enter completes the line");
      fuzz::Require(echo.size() == 2 && echo[0] == 13 && echo[1] == 10, "Enter echoes CR LF");
      fuzz::Require(buffer[after] == 13 && buffer[after + 1] == 10 && line.end() == after + 2,
                    "the buffer ends in CR LF after Enter");
    } else if (after > before) {
      fuzz::Require(echo.size() == after - before, "the echo is what the line gained");
      for (std::size_t i = 0; i < echo.size(); ++i) {
        fuzz::Require(echo[i] == buffer[before + i] && echo[i] >= 32,
                      "the echo is what the line gained");
      }
    } else if (after < before) {
      fuzz::Require(echo.size() == 3 * (before - after), "each character lost is one erasure");
      for (std::size_t i = 0; i < echo.size(); i += 3) {
        fuzz::Require(echo[i] == 8 && echo[i + 1] == ' ' && echo[i + 2] == 8,
                      "each character lost is one erasure");
      }
    } else {
      fuzz::Require(echo.empty(), "a key that changes nothing echoes nothing");
    }

    // The echo through the screen, next to the model.
    if (after < before) drawn.resize(after);
    for (std::uint8_t byte : echo) {
      if (after > before && byte >= 32) {
        drawn.push_back({cursor.column, cursor.row + cursor.scrolled});
      }
      cursor.Put(byte);
      screen.Put(byte);
    }
    const textio::CursorPosition at = screen.cursor();
    fuzz::Require(at.column >= 0 && at.column < columns && at.row >= 0 && at.row < rows,
                  "the cursor stays on the screen");
    fuzz::Require(at.column == cursor.column && at.row == cursor.row,
                  "the cursor is where the echo puts it");

    if (result.complete) {
      drawn.clear();
      line.Begin(line.end());
      continue;
    }
    fuzz::Require(drawn.size() == after, "every character of the line was drawn");
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const int row = drawn[i].absolute_row - cursor.scrolled;
      if (row < 0) continue;
      fuzz::Require(screen.At(drawn[i].column, row).character == buffer[i],
                    "the screen shows the line where it was drawn");
    }
  }
  return 0;
}
