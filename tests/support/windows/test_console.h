// The test's own console, for the tests of the console host: its handles, the input mode a user's
// console has when the program starts, and the comparison of its cells, cursor and attributes
// with a screen model.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/screen_changes.h"
#include "text/cp866.h"
#include "textio/screen.h"

namespace windows_test {

inline HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The test's handles on its console, closed when it ends.
class ConsoleHandles {
 public:
  ConsoleHandles() : input(OpenConsole(L"CONIN$")), output(OpenConsole(L"CONOUT$")) {}
  ~ConsoleHandles() {
    CloseHandle(input);
    CloseHandle(output);
  }
  ConsoleHandles(const ConsoleHandles&) = delete;
  ConsoleHandles& operator=(const ConsoleHandles&) = delete;

  [[nodiscard]] CONSOLE_SCREEN_BUFFER_INFO Info() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    return info;
  }

  HANDLE input;
  HANDLE output;
};

inline std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Every cell of the rectangle that differs from the expected character and attribute, one line
// each: empty when the console shows what was expected.
template <typename Expected>
std::string Differences(HANDLE output, SMALL_RECT rectangle, Expected expected) {
  const int columns = rectangle.Right - rectangle.Left + 1;
  const int rows = rectangle.Bottom - rectangle.Top + 1;
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns * rows));
  SMALL_RECT region = rectangle;
  if (!ReadConsoleOutputW(output, cells.data(),
                          {static_cast<SHORT>(columns), static_cast<SHORT>(rows)}, {0, 0},
                          &region)) {
    return "the console's cells cannot be read: error " + std::to_string(GetLastError());
  }
  std::string differences;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const CHAR_INFO& cell = cells[static_cast<std::size_t>(row * columns + column)];
      const auto [character, attribute] = expected(column, row);
      if (cell.Char.UnicodeChar != character || (cell.Attributes & 0xFF) != attribute) {
        differences += "column " + std::to_string(column) + " row " + std::to_string(row) + ": U+" +
                       Hex(cell.Char.UnicodeChar, 4) + " in " + Hex(cell.Attributes & 0xFF, 2) +
                       ", expected U+" + Hex(character, 4) + " in " + Hex(attribute, 2) + "\n";
      }
    }
  }
  return differences;
}

struct ExpectedCell {
  wchar_t character;
  unsigned attribute;
};

// The console shows the model at `origin`: every cell as its glyph in its attribute, and the
// cursor on the model's.
inline void ExpectConsoleShows(const ConsoleHandles& console, COORD origin,
                               const textio::Screen& screen) {
  const SMALL_RECT model{origin.X, origin.Y, static_cast<SHORT>(origin.X + screen.columns() - 1),
                         static_cast<SHORT>(origin.Y + screen.rows() - 1)};
  EXPECT_EQ(Differences(console.output, model,
                        [&](int column, int row) {
                          const host::Cell& cell = screen.At(column, row);
                          return ExpectedCell{
                              static_cast<wchar_t>(text::kCp866Glyphs[cell.character]),
                              cell.attribute};
                        }),
            "");
  const COORD cursor = console.Info().dwCursorPosition;
  EXPECT_EQ(cursor.X - origin.X, screen.cursor().column);
  EXPECT_EQ(cursor.Y - origin.Y, screen.cursor().row);
}

// The modes a user's console has when the program starts: the console's own line editing, and
// quick edit and insert mode on.
inline constexpr DWORD kUsersInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                         ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                                         ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;

// The console's input mode now.
inline DWORD InputModeOf(const ConsoleHandles& console) {
  DWORD mode = 0;
  GetConsoleMode(console.input, &mode);
  return mode;
}

}  // namespace windows_test
