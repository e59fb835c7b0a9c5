// ConsoleSession: the real vigenere.exe on a console of its own without a window, driven as a
// user would: keys typed as the console's key events, the screen read from the console's cells,
// the exit code, standard output and standard error collected, and a working directory of its
// own for the files.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windows_test {

struct Cursor {
  int row = 0;
  int column = 0;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

class ConsoleSession {
 public:
  enum class Console { kOwn, kNone };
  // kRefusing: a standard output that every write fails on (opened for reading only);
  // kBothRefusing: standard error as well.
  enum class StandardOutput { kFile, kRefusing, kBothRefusing };

  // Starts the program in a fresh directory. kOwn: on a new windowless console in a new process
  // group, which the driver attaches to; kNone: detached from every console.
  explicit ConsoleSession(Console console = Console::kOwn,
                          StandardOutput standard_output = StandardOutput::kFile);
  // Ends the program if it still runs, lets go of its console and removes the directory.
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Empty when the program runs on its console; otherwise what went wrong.
  [[nodiscard]] const std::string& StartError() const { return start_error_; }

  // Types each character of `utf8` as a key press and release; "\r" is Enter.
  void Type(std::string_view utf8);
  // Sends events as they are.
  void Send(const std::vector<INPUT_RECORD>& events);

  // The window's rows as UTF-8, trailing blanks left out, and the cursor in the window.
  [[nodiscard]] std::vector<std::string> Rows() const;
  [[nodiscard]] Cursor CursorInWindow() const;
  // Waits up to five seconds for the window to show `rows` (the rows below them blank) and,
  // when given, the cursor there.
  ::testing::AssertionResult ExpectScreen(const std::vector<std::string>& rows,
                                          std::optional<Cursor> cursor);
  // Waits for row `row` to read `text`.
  ::testing::AssertionResult WaitRow(int row, const std::string& text);

  // Waits up to ten seconds for the end; the exit code, or nothing if it still runs.
  std::optional<DWORD> WaitExit();
  // Raises Ctrl-C on the program's console from outside, as another program can: sent to the
  // program's process group, which is how wine delivers it to a group of its own (Windows
  // itself sends Ctrl-C only to every process of a console, and Ctrl-Break to a group).
  [[nodiscard]] bool RaiseCtrlC() const;
  // The console's input mode now (the program's while it runs, the one it gave back after).
  [[nodiscard]] DWORD InputMode() const;
  // The input mode the console had before the program took its own: a new console's.
  [[nodiscard]] DWORD InputModeAtStart() const { return input_mode_at_start_; }

  [[nodiscard]] std::string Stdout() const;
  [[nodiscard]] std::string Stderr() const;
  // A file of the working directory, or nothing.
  [[nodiscard]] std::optional<std::string> File(const std::string& name) const;
  void Put(const std::string& name, const std::string& bytes) const;
  // The names in the working directory.
  [[nodiscard]] std::vector<std::string> Names() const;

 private:
  std::wstring directory_;
  std::wstring work_;
  std::string start_error_;
  PROCESS_INFORMATION process_{};
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  DWORD input_mode_at_start_ = 0;
};

}  // namespace windows_test
