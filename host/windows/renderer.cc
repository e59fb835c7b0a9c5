// The calls a hand-over makes, in order, each at most once unless noted:
//
//   ScrollConsoleScreenBuffer   the model's rows moved up by the hand-over's scrolls, clipped
//                               to the model, blanks in the text attribute coming in below
//   WriteConsoleOutputW         the changed rows, as runs of consecutive rows (a run of many
//                               cells is split into parts the console accepts)
//   SetConsoleCursorPosition    the model's cursor
//
// The scroll moves rows 1..n-1 to row 0 rather than rows 0..n-1 to row -1: both mean the same
// on Windows, which clips, but some consoles refuse a destination outside the buffer.
#include "host/windows/renderer.h"

#include <algorithm>

#include "text/cp866.h"

namespace host {
namespace {

// Older consoles refuse a cell write above 64 KiB; a CHAR_INFO is 4 bytes.
constexpr int kMostCellsPerWrite = 8000;

CHAR_INFO ConsoleCell(const Cell& cell) {
  CHAR_INFO info{};
  // Every glyph of code page 866 lies in the Basic Multilingual Plane: one UTF-16 unit.
  info.Char.UnicodeChar = static_cast<WCHAR>(text::kCp866Glyphs[cell.character]);
  info.Attributes = cell.attribute;
  return info;
}

}  // namespace

bool ConsoleRenderer::Show(const ScreenUpdate& update) {
  const ScreenImage& image = update.after;
  changed_rows_.assign(static_cast<std::size_t>(image.rows), false);
  bool cleared = false;
  int scrolls = 0;
  for (const ScreenChange& change : update.changes) {
    switch (change.kind) {
      case ScreenChange::Kind::kDraw:
        if (change.at.row >= 0 && change.at.row < image.rows) {
          changed_rows_[static_cast<std::size_t>(change.at.row)] = true;
        }
        break;
      case ScreenChange::Kind::kScroll:
        // Rows changed before the scroll now sit one row higher.
        ++scrolls;
        std::rotate(changed_rows_.begin(), changed_rows_.begin() + 1, changed_rows_.end());
        changed_rows_.back() = true;
        break;
      case ScreenChange::Kind::kClear:
        cleared = true;
        break;
      case ScreenChange::Kind::kCarriageReturn:
      case ScreenChange::Kind::kLineFeed:
      case ScreenChange::Kind::kBackspace:
        break;
    }
  }
  // After a clear, or when every row scrolled away, the image is all there is to show.
  if (cleared || scrolls >= image.rows) return Redraw(image);
  if (scrolls > 0 && !ScrollUp(image, scrolls)) return false;
  int row = 0;
  while (row < image.rows) {
    if (!changed_rows_[static_cast<std::size_t>(row)]) {
      ++row;
      continue;
    }
    int end = row;
    while (end < image.rows && changed_rows_[static_cast<std::size_t>(end)]) ++end;
    if (!DrawRows(image, row, end - row)) return false;
    row = end;
  }
  return PlaceCursor(image.cursor);
}

bool ConsoleRenderer::Redraw(const ScreenImage& image) {
  return DrawRows(image, 0, image.rows) && PlaceCursor(image.cursor);
}

bool ConsoleRenderer::DrawRows(const ScreenImage& image, int first, int count) {
  if (image.columns <= 0 || count <= 0) return true;
  const int rows_per_write = std::max(1, kMostCellsPerWrite / image.columns);
  for (int row = first; row < first + count; row += rows_per_write) {
    const int rows = std::min(rows_per_write, first + count - row);
    cells_.clear();
    for (int r = row; r < row + rows; ++r) {
      for (int column = 0; column < image.columns; ++column) {
        cells_.push_back(ConsoleCell(image.At(column, r)));
      }
    }
    const COORD size{static_cast<SHORT>(image.columns), static_cast<SHORT>(rows)};
    SMALL_RECT region{origin_.X, static_cast<SHORT>(origin_.Y + row),
                      static_cast<SHORT>(origin_.X + image.columns - 1),
                      static_cast<SHORT>(origin_.Y + row + rows - 1)};
    if (!WriteConsoleOutputW(output_, cells_.data(), size, COORD{0, 0}, &region)) return false;
  }
  return true;
}

bool ConsoleRenderer::ScrollUp(const ScreenImage& image, int count) {
  const SMALL_RECT model{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + image.columns - 1),
                         static_cast<SHORT>(origin_.Y + image.rows - 1)};
  SMALL_RECT moved = model;
  moved.Top = static_cast<SHORT>(origin_.Y + count);
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = image.attribute;
  return ScrollConsoleScreenBufferW(output_, &moved, &model, origin_, &blank) != 0;
}

bool ConsoleRenderer::PlaceCursor(CursorPosition cursor) {
  const COORD position{static_cast<SHORT>(origin_.X + cursor.column),
                       static_cast<SHORT>(origin_.Y + cursor.row)};
  return SetConsoleCursorPosition(output_, position) != 0;
}

}  // namespace host
