/*
 * Applies written bytes to a grid of cells stored row after row and logs every effect for the
 * console to show. Put sends each byte to a cursor move or a drawn cell, and LineFeed chooses
 * between stepping down and scrolling. Put drops bytes until Reset has provided cells.
 */
#include "textio/screen.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "textio/control_bytes.h"

namespace textio {

Screen::Screen(int columns, int rows, std::uint8_t attribute) {
  static_cast<void>(Reset(columns, rows, attribute));
}

bool Screen::Reset(int columns, int rows, std::uint8_t attribute) {
  // At least 1 by 1, since an empty grid means no screen to Put.
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  attribute_ = attribute;
  cursor_ = {};
  changes_.clear();
  try {
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_),
                  Cell{kBlank, attribute_});
    // A hand-over holds at most a full output buffer of bytes, each of them a few changes.
    changes_.reserve(512);
  } catch (const std::bad_alloc&) {
    // Also reached when only the reserve fails, so cells already allocated are dropped too.
    Forget();
    return false;
  } catch (const std::length_error&) {
    Forget();
    return false;
  }
  return true;
}

void Screen::Forget() {
  columns_ = rows_ = 0;
  // The swap releases the memory, which clear() would not.
  std::vector<Cell>().swap(cells_);
}

void Screen::Clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{kBlank, attribute_});
  cursor_ = {};
  Record(host::ScreenChange::Kind::kClear);
}

void Screen::Record(host::ScreenChange::Kind kind, Cell cell) {
  changes_.push_back({kind, cell, cursor_});
}

void Screen::Put(std::uint8_t byte) {
  if (cells_.empty()) return;
  switch (byte) {
    case kCarriageReturn:
      cursor_.column = 0;
      Record(host::ScreenChange::Kind::kCarriageReturn);
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kBackspace:
      // A backspace never erases and never goes back to the row above.
      if (cursor_.column > 0) {
        --cursor_.column;
        Record(host::ScreenChange::Kind::kBackspace);
      }
      return;
    default: {
      const Cell drawn{byte, attribute_};
      CellAt(cursor_.column, cursor_.row) = drawn;
      // Logged before the cursor advances, so the entry carries the drawn cell's own position;
      // cursor moves are logged with the position they reach.
      Record(host::ScreenChange::Kind::kDraw, drawn);
      // With 80 columns, a byte drawn in column 79 logs three changes: draw, carriage return, then
      // line feed or scroll.
      if (++cursor_.column == columns_) {
        cursor_.column = 0;
        Record(host::ScreenChange::Kind::kCarriageReturn);
        LineFeed();
      }
      return;
    }
  }
}

void Screen::LineFeed() {
  if (cursor_.row + 1 < rows_) {
    ++cursor_.row;
    Record(host::ScreenChange::Kind::kLineFeed);
  } else {
    ScrollUp();
    Record(host::ScreenChange::Kind::kScroll);
  }
}

void Screen::ScrollUp() {
  const auto row_length = static_cast<std::ptrdiff_t>(columns_);
  // With 80 columns, cell 80 moves to 0, 81 to 1 and so on.
  std::move(cells_.begin() + row_length, cells_.end(), cells_.begin());
  std::fill(cells_.end() - row_length, cells_.end(), Cell{kBlank, attribute_});
}

}  // namespace textio
