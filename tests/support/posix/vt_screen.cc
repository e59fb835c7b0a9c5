/*
 * Bytes given to Feed run through libvterm, which updates its own grid of cells; At, Rows and
 * Cursor read that grid afresh on each call, so nothing is cached here. Replies that libvterm
 * produces while parsing come back through OnOutput, during Feed itself.
 */
#include "tests/support/posix/vt_screen.h"

#include <vterm.h>

#include <array>

#include "text/utf8.h"

namespace posix_test {

VtScreen::VtScreen(int columns, int rows)
    : columns_(columns), rows_(rows), terminal_(vterm_new(rows, columns), &vterm_free) {
  vterm_set_utf8(terminal_.get(), 1);
  // libvterm keeps this pointer for OnOutput, so the object must stay at one address.
  vterm_output_set_callback(terminal_.get(), &VtScreen::OnOutput, this);
  vterm_screen_reset(vterm_obtain_screen(terminal_.get()), 1);
}

VtScreen::~VtScreen() = default;

void VtScreen::AnswerWith(std::function<void(std::string_view)> answer) {
  answer_ = std::move(answer);
}

void VtScreen::OnOutput(const char* bytes, std::size_t length, void* user) {
  const VtScreen& screen = *static_cast<VtScreen*>(user);
  // Until AnswerWith has set a function, replies are dropped.
  if (screen.answer_) screen.answer_(std::string_view(bytes, length));
}

void VtScreen::Feed(std::string_view bytes) {
  vterm_input_write(terminal_.get(), bytes.data(), bytes.size());
}

char32_t VtScreen::At(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(terminal_.get()), VTermPos{row, column}, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::vector<std::string> VtScreen::Rows() const {
  VTermScreen* screen = vterm_obtain_screen(terminal_.get());
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      if (cell.chars[0] == 0) {
        text += ' ';
      } else {
        // A cell can hold a base character followed by combining marks; a zero ends the list
        // early.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
          std::array<char, 4> room{};
          text.append(room.data(), text::EncodeUtf8(cell.chars[i], room));
        }
      }
      // A character of width 2 at column 4 moves on to 5 here and to 6 by the loop, skipping its
      // continuation cell.
      if (cell.width > 1) column += cell.width - 1;
    }
    rows.push_back(TrimRight(text));
  }
  return rows;
}

host::CursorPosition VtScreen::Cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
  return {.column = position.col, .row = position.row};
}

std::string TrimRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace posix_test
