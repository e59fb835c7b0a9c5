// Every escape sequence this renderer sends, with its effect:
//
//   ESC [ H          cursor to the top left (row 1, column 1)
//   ESC [ 2 J        erase the whole display; the cursor stays (never 3J: the scrollback stays)
//   ESC [ r ; c H    cursor to row r, column c (1-based), used only by the full redraw
//   ESC [ 1 ; n r    scroll region of rows 1 to n (the model's rows); sent only where the window
//                    has more rows than the model keeps, before every erase of the display (the
//                    first one at start, and the redraw's), since it homes the cursor too
//   ESC 7 ESC [ r ESC 8
//                    the whole window as the scroll region again, the cursor saved and put back
//                    around the change so it stays where the program left it; the terminal
//                    sends this one (kScrollRegionReset) at every end and stop where the
//                    region is used
//
// Besides these, only three control bytes go out: CR (column 0), LF (one row down, scrolling
// on the last row; output processing is off, so no CR is added) and BS (one column left).
// No colour or attribute sequence is ever sent: the text attribute is the terminal's default.
//
// Terminals defer the wrap after a glyph in the last column; the model wraps at once, and says
// so with a carriage return and a line feed of its own, which move the terminal to column 0 of
// the next row (scrolling on the last row) as well. A window wider than the model keeps (2048
// columns) is kept in step by the same CR LF: the terminal never reaches its own last column.
// A window taller than the model keeps (1024 rows) is kept in step by the scroll region: a line
// feed on the model's last row scrolls the model's rows alone, as the model does.
#include "host/vt/renderer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {
namespace {

constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEraseDisplay = "\x1b[2J";

void AppendCursorPosition(CursorPosition position, std::string& out) {
  out += "\x1b[";
  out += std::to_string(position.row + 1);
  out += ';';
  out += std::to_string(position.column + 1);
  out += 'H';
}

// A glyph cell must never send a control byte: it would move the terminal's cursor where the
// model's does not go.
bool IsDrawable(std::string_view glyph) {
  if (glyph.empty()) return false;
  for (char byte : glyph) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code < 0x20 || code == 0x7F) return false;
  }
  return true;
}

}  // namespace

void VtRenderer::AppendGlyph(std::uint8_t byte, std::string& out) const {
  const std::string_view glyph = (*glyphs_)[byte];
  if (IsDrawable(glyph)) {
    out += glyph;
  } else {
    out += byte == 0 ? ' ' : '?';
  }
}

void VtRenderer::KeepScrollRegion(int window_rows, int model_rows) {
  region_rows_ = window_rows > model_rows ? model_rows : 0;
}

void VtRenderer::AppendErase(std::string& out) const {
  if (region_rows_ > 0) {
    out += "\x1b[1;";
    out += std::to_string(region_rows_);
    out += 'r';
  }
  out += kHome;
  out += kEraseDisplay;
}

void VtRenderer::Render(std::span<const ScreenChange> changes, std::string& out) const {
  for (const ScreenChange& change : changes) {
    switch (change.kind) {
      case ScreenChange::Kind::kDraw:
        AppendGlyph(change.cell.character, out);
        break;
      case ScreenChange::Kind::kCarriageReturn:
        out += '\r';
        break;
      case ScreenChange::Kind::kLineFeed:
      case ScreenChange::Kind::kScroll:
        out += '\n';
        break;
      case ScreenChange::Kind::kBackspace:
        out += '\b';
        break;
      case ScreenChange::Kind::kClear:
        AppendErase(out);
        break;
    }
  }
}

std::size_t VtRenderer::LargestRedraw(int columns, int rows) const {
  // A glyph that does not draw goes out as one byte.
  std::size_t longest_glyph = 1;
  for (int byte = 0; byte < 256; ++byte) {
    longest_glyph = std::max(longest_glyph, (*glyphs_)[static_cast<std::uint8_t>(byte)].size());
  }
  // Longer than any sequence sent: "ESC [ 65535 ; 65535 H" is 14 bytes.
  constexpr std::size_t kLongestSequence = 16;
  const auto row_count = static_cast<std::size_t>(std::max(rows, 0));
  const auto column_count = static_cast<std::size_t>(std::max(columns, 0));
  // The region, home and erase, then a cursor move and the glyphs for each row, then the cursor.
  return 4 * kLongestSequence + row_count * (kLongestSequence + column_count * longest_glyph);
}

void VtRenderer::Redraw(const ScreenImage& image, std::string& out) const {
  AppendErase(out);
  for (int row = 0; row < image.rows; ++row) {
    int length = image.columns;
    while (length > 0 && image.At(length - 1, row).character == ' ') --length;
    if (length == 0) continue;
    AppendCursorPosition({0, row}, out);
    for (int column = 0; column < length; ++column) {
      AppendGlyph(image.At(column, row).character, out);
    }
  }
  AppendCursorPosition(image.cursor, out);
}

}  // namespace host
