// screenshot: runs a real vigenere session on a pseudo-terminal through the end-to-end harness
// (a key, an encryption, a decryption) and draws the screen it leaves as an SVG picture: the
// terminal emulator's rows, cell by cell, and the cursor as the PC's underline. Every character
// is placed on its own cell, so the picture keeps the grid whatever monospace font draws it.
//
// Usage: screenshot --program PATH --output FILE.svg
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/posix/pty_session.h"

namespace {

constexpr int kColumns = 80;
// The whole session fits without scrolling: banner, menu and the three commands take 26 rows.
constexpr int kRows = 26;

constexpr double kCellWidth = 9.6;
constexpr double kRowHeight = 20;
constexpr double kMargin = 14;
constexpr double kFontSize = 16;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "screenshot: %s\n", what.c_str());
  std::exit(2);
}

// The cells of one screen row: the UTF-8 of each cell's character.
std::vector<std::string> Cells(std::string_view utf8) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.emplace_back(utf8.substr(i, length));
    i += length;
  }
  return cells;
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Svg(const std::vector<std::string>& rows, posix_test::CursorPosition cursor) {
  const double width = 2 * kMargin + kColumns * kCellWidth;
  const double height = 2 * kMargin + kRows * kRowHeight;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"#000000\"/>\n"
      << "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" "
         "font-size=\""
      << kFontSize << "\" fill=\"#c0c0c0\">\n";
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::vector<std::string> cells = Cells(rows[row]);
    const double baseline = kMargin + static_cast<double>(row) * kRowHeight + kRowHeight * 0.75;
    // One text element for each run of characters without blanks, each character at its cell.
    for (std::size_t column = 0; column < cells.size();) {
      if (cells[column] == " ") {
        ++column;
        continue;
      }
      std::ostringstream xs;
      std::string word;
      for (; column < cells.size() && cells[column] != " "; ++column) {
        xs << (word.empty() ? "" : " ") << kMargin + static_cast<double>(column) * kCellWidth;
        word += cells[column];
      }
      svg << "<text x=\"" << xs.str() << "\" y=\"" << baseline << "\">" << XmlEscaped(word)
          << "</text>\n";
    }
  }
  svg << "</g>\n";
  // The cursor: an underline in the cell where the next character goes.
  svg << "<rect x=\"" << kMargin + cursor.column * kCellWidth << "\" y=\""
      << kMargin + cursor.row * kRowHeight + kRowHeight - 4 << "\" width=\"" << kCellWidth
      << "\" height=\"3\" fill=\"#c0c0c0\"/>\n"
      << "</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string program;
  std::string output;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view argument = argv[i];
    if (argument == "--program") {
      program = argv[i + 1];
    } else if (argument == "--output") {
      output = argv[i + 1];
    }
  }
  if (program.empty() || output.empty()) Fail("usage: screenshot --program PATH --output FILE");
  char* absolute = realpath(program.c_str(), nullptr);
  if (absolute == nullptr) Fail("cannot find " + program);
  program = absolute;
  std::free(absolute);

  posix_test::PtyOptions options;
  options.command = {program};
  options.columns = kColumns;
  options.rows = kRows;
  posix_test::PtySession session(options);
  if (!session.started()) Fail("vigenere did not start: " + session.StartError());

  // Each line is typed once the program waits for it, as a person would.
  struct Step {
    std::string_view keys;
    std::string_view shown;
  };
  const Step steps[] = {
      {"", "Выберите режим работы:"},
      {"1\r", "просто введите строку латинскими буквами:"},
      {"lemon\r", "Ключ записан в файл v_key.txt"},
      {"2\r", "Введите исходный текст, допустимы только латинские буквы:"},
      {"attack at dawn\r", "Шифротекст записан в файл v_cipher.txt"},
      {"3\r", "ATTACKATDAWN"},
  };
  for (const Step& step : steps) {
    session.Send(step.keys);
    if (const testing::AssertionResult shown = session.WaitText(step.shown); !shown) {
      Fail(shown.message());
    }
  }
  // The prompt after the decryption is the last thing drawn.
  if (const testing::AssertionResult shown = session.WaitRow(kRows - 1, "Выберите режим работы:");
      !shown) {
    Fail(shown.message());
  }
  const std::string svg = Svg(session.ScreenRows(), session.Cursor());
  session.Send("4\r\r");
  const posix_test::ProgramEnd end = session.WaitExit();
  if (!end.ExitedWith(0)) Fail("vigenere " + end.Describe());

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << svg;
  if (!out) Fail("cannot write " + output);
  return 0;
}
