// Every escape sequence this renderer sends, with its effect:
//
//   ESC [ H          cursor to the top left (row 1, column 1)
//   ESC [ 2 J        erase the whole display; the cursor stays (never 3J: the scrollback stays)
//   ESC [ r ; c H    cursor to row r, column c (1-based), used only by the full redraw
//
// Besides these, only three control bytes go out: CR (column 0), LF (one row down, scrolling
// on the last row; output processing is off, so no CR is added) and BS (one column left).
// No colour or attribute sequence is ever sent: the text attribute is the terminal's default.
#include "textio/screen_output.h"

#include <string_view>

#include "textio/control_bytes.h"

namespace textio {
namespace {

constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEraseDisplay = "\x1b[2J";

void AppendCursorPosition(int column, int row, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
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

void ScreenOutput::AppendGlyph(std::uint8_t byte, std::string& out) const {
  const std::string_view glyph = (*glyphs_)[byte];
  if (IsDrawable(glyph)) {
    out += glyph;
  } else {
    out += byte == 0 ? ' ' : '?';
  }
}

void ScreenOutput::Put(Screen& screen, std::uint8_t byte, std::string& out) const {
  if (screen.columns() == 0) return;
  switch (byte) {
    case kCarriageReturn:
      out += '\r';
      break;
    case kLineFeed:
      out += '\n';
      break;
    case kBackspace:
      // The terminal might wrap back to the row above; the model never does.
      if (screen.cursor().column > 0) out += '\b';
      break;
    default: {
      const bool last_column = screen.cursor().column == screen.columns() - 1;
      AppendGlyph(byte, out);
      // Terminals defer the wrap after a glyph in the last column; the model wraps at once, so
      // the terminal is moved to column 0 of the next row (scrolling on the last row) here.
      if (last_column) out += "\r\n";
      break;
    }
  }
  screen.Put(byte);
}

void ScreenOutput::Clear(Screen& screen, std::string& out) const {
  screen.Clear();
  out += kHome;
  out += kEraseDisplay;
}

void ScreenOutput::Redraw(const Screen& screen, std::string& out) const {
  out += kHome;
  out += kEraseDisplay;
  for (int row = 0; row < screen.rows(); ++row) {
    int length = screen.columns();
    while (length > 0 && screen.At(length - 1, row).character == kBlank) --length;
    if (length == 0) continue;
    AppendCursorPosition(0, row, out);
    for (int column = 0; column < length; ++column) {
      AppendGlyph(screen.At(column, row).character, out);
    }
  }
  AppendCursorPosition(screen.cursor().column, screen.cursor().row, out);
}

}  // namespace textio
