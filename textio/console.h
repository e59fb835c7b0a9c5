// Console: the program's screen and keyboard. Text goes through the screen model (cells,
// cursor, wrap and scroll of the PC text screen) and is handed to the terminal at the end of
// every write call; typed lines come from the line input with its editing and recall keys. The
// console also owns the program's four ends: EndProgram, RunTimeErrorStop, the break stop and the
// hang-up, when the terminal is gone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/process.h"
#include "host/terminal.h"
#include "text/short_text.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"
#include "textio/line_input.h"
#include "textio/screen.h"

namespace textio {

class Console final {
 public:
  Console(host::Terminal& terminal, host::Process& process, IoState& io);
  // The line input edits this console's own input buffer in place.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // StartConsole: fixes the screen model at the terminal's size. Where the memory for the
  // model's cells is not there, there is no dialogue: the terminal is given back, one line on
  // standard error says why, and the program ends with 1, as it does without a terminal.
  void StartConsole();

  // Every cell becomes a blank; the cursor goes to column 0, row 0.
  void ClearScreen();

  // Writes the bytes at the cursor through the screen rules; they are on the terminal when the
  // call returns. Nothing while a code is pending.
  void WriteText(std::span<const std::uint8_t> bytes);
  void WriteText(const text::ShortText& text) { WriteText(text.bytes()); }
  // WriteText, then carriage return and line feed.
  void WriteLine(const text::ShortText& text);
  // Several texts as one line in one write call: a label and a value, handed over together.
  void WriteLine(const text::ShortText& first, const text::ShortText& second);

  // Reads one number token, skipping blanks and line ends before it (waiting for new lines as
  // needed) and leaving everything after it unread. A token that is not a whole signed 32-bit
  // number leaves code 106 pending and gives 0.
  [[nodiscard]] std::int32_t ReadNumber();
  // The rest of the current console line, not including its line end, which stays unread (see
  // InputBuffer::ReadRestOfLine). When only the line end is left, as right after a number, the
  // text is empty at once; only a used-up input buffer waits for a new line.
  [[nodiscard]] text::ShortText ReadRestOfLine();
  // Drops the rest of the current console line with its line end, or waits for a whole new line
  // and drops it when the input buffer is used up.
  void SkipLine();

  // Ends the program through RunTimeErrorStop when a code is pending.
  void Check(CheckSite site);

  // Hands the collected output to the terminal, gives the terminal back, writes
  // "Runtime error NNN at SSSS:OOOO.\r\n" to standard output and exits with the code's low byte.
  [[noreturn]] void RunTimeErrorStop(int code, CheckSite site);
  // Ends the process with `code` and no report.
  [[noreturn]] void EndProgram(int code);

  [[nodiscard]] const Screen& screen() const { return screen_; }

 private:
  // Output is collected here and handed to the screen at the end of every write call and
  // whenever it is full.
  static constexpr std::size_t kOutputBufferSize = 128;

  // Takes one typed line into the input buffer, echoing each key; always true, since the
  // console's input never ends but through the program's end.
  bool TakeLine();
  // Adds bytes to the collected output, handing it over whenever 128 bytes have gathered. It
  // works while a code is pending too: the line input's echo goes through it.
  void Collect(std::span<const std::uint8_t> bytes);
  // Hands the collected output over, then tests the break flag. A terminal that is gone ends
  // the program as a hang-up does.
  void HandOver();
  // Puts the collected output through the model and shows what it did on the terminal in one
  // hand-over; false when the terminal is gone.
  [[nodiscard]] bool Render();
  // Shows the model's changes not shown yet; false when the terminal is gone.
  [[nodiscard]] bool ShowChanges();
  // The break stop: the flag cleared, pending keys dropped, "^C" and a line end at the cursor,
  // exit 255 without a report.
  [[noreturn]] void BreakStop();
  // The hang-up: the terminal is gone, so nothing more is shown; the exit code says so.
  [[noreturn]] void HangUp();
  [[noreturn]] void Exit(int code);
  void TestBreak();

  host::Terminal& terminal_;
  host::Process& process_;
  IoState& io_;
  Screen screen_;
  // The typed line, with the read position the reads leave in it.
  InputBuffer input_;
  LineInput line_input_;
  std::array<std::uint8_t, kOutputBufferSize> collected_{};
  std::size_t collected_size_ = 0;
};

}  // namespace textio
