// Console: the program's screen and keyboard. Text goes through the screen model (cells,
// cursor, wrap and scroll of the PC text screen) and is handed to the terminal at the end of
// every write call; typed lines come from the line input with its editing and recall keys. The
// console also owns the program's three ends: EndProgram, RunTimeErrorStop and the break stop.
#pragma once

#include <cstdint>
#include <span>

#include "host/process.h"
#include "host/terminal.h"
#include "text/short_text.h"
#include "textio/input_source.h"
#include "textio/io_state.h"
#include "textio/screen.h"

namespace textio {

class Console final : public InputSource {
 public:
  Console(host::Terminal& terminal, host::Process& process, IoState& io);

  // StartConsole: fixes the screen model at the terminal's size and arms the break watch.
  void Start();

  // Every cell becomes a blank; the cursor goes to column 0, row 0.
  void ClearScreen();

  // Writes the bytes at the cursor through the screen rules; they are on the terminal when the
  // call returns. Nothing while a code is pending.
  void WriteText(std::span<const std::uint8_t> bytes);
  void WriteText(const ShortText& text) { WriteText(text.bytes()); }
  // WriteText, then carriage return and line feed.
  void WriteLine(const ShortText& text);
  void WriteLineEnd();

  // Reads one number token, skipping blanks and line ends before it (waiting for new lines as
  // needed) and leaving everything after it unread. A token that is not a whole signed 32-bit
  // number leaves code 106 pending and gives 0.
  [[nodiscard]] std::int32_t ReadNumber();
  // The rest of the current console line (see textio::ReadRestOfLine).
  [[nodiscard]] ShortText ReadRestOfLine();
  void SkipLine();

  // Ends the program through RunTimeErrorStop when a code is pending.
  void Check(CheckSite site);

  // Hands the collected output to the terminal, gives the terminal back, writes
  // "Runtime error NNN at SSSS:OOOO.\r\n" to standard output and exits with the code's low byte.
  [[noreturn]] void RunTimeErrorStop(int code, CheckSite site);
  // Ends the process with `code` and no report.
  [[noreturn]] void EndProgram(int code);

  [[nodiscard]] const Screen& screen() const { return screen_; }

  // Takes one typed line into the buffer (InputSource).
  bool Refill() override;

 private:
  // ... owned by the implementation
  host::Terminal& terminal_;
  host::Process& process_;
  IoState& io_;
  Screen screen_;
};

}  // namespace textio
