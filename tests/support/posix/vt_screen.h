// VtScreen: the screen of a VT terminal as a terminal emulator (libvterm, in UTF-8) shows it,
// fed the bytes a program writes. Every test that reads a VT screen reads it through this one
// wrapper: the pseudo-terminal harness and the VT renderer's tests alike.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen_changes.h"

struct VTerm;

namespace posix_test {

class VtScreen {
 public:
  // A blank screen of this size with the cursor at the top left.
  VtScreen(int columns, int rows);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Where the emulator's answers to a program's queries (a cursor report, say) go: the
  // program's input, on a pseudo-terminal.
  void AnswerWith(std::function<void(std::string_view answer)> answer);

  // Takes bytes the program wrote.
  void Feed(std::string_view bytes);

  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] int rows() const { return rows_; }
  // The first code point shown in a cell; an untouched or erased cell shows a blank.
  [[nodiscard]] char32_t At(int column, int row) const;
  // Every row as UTF-8 text, a wide character once, without trailing blanks.
  [[nodiscard]] std::vector<std::string> Rows() const;
  [[nodiscard]] host::CursorPosition Cursor() const;

 private:
  static void OnOutput(const char* bytes, std::size_t length, void* user);

  int columns_;
  int rows_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> terminal_;
  std::function<void(std::string_view)> answer_;
};

// `text` without its trailing blanks.
[[nodiscard]] std::string TrimRight(std::string_view text);

}  // namespace posix_test
