// The screen's vocabulary between the program and the console that shows it: a cell (a code page
// 866 byte and its attribute), a cursor position, and what the screen model did during one
// hand-over of output, in order. A VT terminal turns the changes into bytes, a console drawn cell
// by cell into cell calls; both end with their cursor on the model's.
#pragma once

#include <cstdint>
#include <span>

namespace host {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// 0-based; column 0, row 0 is the top left.
struct CursorPosition {
  int column = 0;
  int row = 0;

  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// One step of the screen model. The model wraps at once after its last column, so a glyph drawn
// there is followed by a kCarriageReturn and a kLineFeed or kScroll of its own.
struct ScreenChange {
  enum class Kind : std::uint8_t {
    kDraw,            // `cell` was drawn at `at`, and the cursor moved one column right
    kCarriageReturn,  // the cursor went to column 0 of its row
    kLineFeed,        // the cursor went one row down
    kScroll,          // on the last row: every row moved up one and the last row is blank
    kBackspace,       // the cursor went one column left (never from column 0)
    kClear,           // every cell is blank in the text attribute; the cursor is at the top left
  };
  Kind kind = Kind::kDraw;
  Cell cell;
  // For kDraw the drawn cell's position; for every other kind the cursor after the change.
  CursorPosition at;

  friend bool operator==(const ScreenChange&, const ScreenChange&) = default;
};

// The whole screen model as it stands: `rows` rows of `columns` cells, row after row.
struct ScreenImage {
  int columns = 0;
  int rows = 0;
  std::span<const Cell> cells;
  CursorPosition cursor;
  std::uint8_t attribute = 0x07;

  [[nodiscard]] const Cell& At(int column, int row) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column)];
  }
};

// One hand-over: the changes since the last one, and the model after them.
struct ScreenUpdate {
  std::span<const ScreenChange> changes;
  ScreenImage after;
};

}  // namespace host
