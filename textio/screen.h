// Screen: the console's text screen as the program sees it, a grid of character cells (a byte
// and its attribute) with a cursor. It applies the PC screen's rules for every byte written:
// carriage return, line feed with scrolling on the last row, a backspace that never leaves its
// row, and an immediate wrap past the last column. It is pure: it never touches the terminal, but
// keeps the list of what it did since it was last shown, for the console to show.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/screen_changes.h"

namespace textio {

using host::Cell;
using host::CursorPosition;

class Screen {
 public:
  // The light grey on black of the PC text screen; the terminal shows it in its own colours.
  static constexpr std::uint8_t kDefaultAttribute = 0x07;

  // A screen without cells: writing to it does nothing until Reset gives it a size.
  Screen() = default;
  // A screen of a size whose cells are there (a test's).
  Screen(int columns, int rows, std::uint8_t attribute = kDefaultAttribute);

  // Fixes the size (at least one column and one row) and the text attribute, blanks every cell
  // and homes the cursor. The cells are allocated here and nowhere else: where the memory for
  // them is not there, the screen is left without cells and the answer is false.
  [[nodiscard]] bool Reset(int columns, int rows, std::uint8_t attribute = kDefaultAttribute);

  // Every cell becomes a blank in the text attribute; the cursor goes to column 0, row 0.
  void Clear();

  // Applies one byte at the cursor: 13 goes to column 0; 10 goes down a row, scrolling on the
  // last row; 8 goes left within the row; any other byte is drawn and the cursor moves right,
  // wrapping to the next row at once when it passes the last column.
  void Put(std::uint8_t byte);

  // What the screen did since ForgetChanges, in order; Clear and Put add to it.
  [[nodiscard]] std::span<const host::ScreenChange> changes() const { return changes_; }
  void ForgetChanges() { changes_.clear(); }
  // The whole screen as it stands.
  [[nodiscard]] host::ScreenImage Image() const {
    return {columns_, rows_, cells_, cursor_, attribute_};
  }

  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] CursorPosition cursor() const { return cursor_; }
  [[nodiscard]] std::uint8_t attribute() const { return attribute_; }
  // The cell at a position inside the screen.
  [[nodiscard]] const Cell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  }

 private:
  Cell& CellAt(int column, int row) {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  }
  // Leaves the screen without cells, as one that was never given a size.
  void Forget();
  void LineFeed();
  void ScrollUp();
  void Record(host::ScreenChange::Kind kind, Cell cell = {});

  int columns_ = 0;
  int rows_ = 0;
  std::uint8_t attribute_ = kDefaultAttribute;
  CursorPosition cursor_;
  std::vector<Cell> cells_;
  std::vector<host::ScreenChange> changes_;
};

}  // namespace textio
