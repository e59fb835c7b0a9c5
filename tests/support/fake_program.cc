/*
 * Turns the console's screen model back into text that tests can compare.
 */
#include "tests/support/fake_program.h"

namespace fakes {

std::string FakeProgram::Row(int row) const {
  const textio::Screen& screen = console.screen();
  std::string text;
  for (int column = 0; column < screen.columns(); ++column) {
    text += static_cast<char>(screen.At(column, row).character);
  }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> FakeProgram::RowsToCursor() const {
  std::vector<std::string> rows;
  for (int row = 0; row <= console.screen().cursor().row; ++row) rows.push_back(Row(row));
  return rows;
}

}  // namespace fakes
