#include "textio/console.h"

#include <cstdlib>
#include <string>

#include "textio/control_bytes.h"
#include "textio/number_reader.h"

namespace textio {
namespace {

constexpr std::uint8_t kLineEnd[] = {kCarriageReturn, kLineFeed};
constexpr std::uint8_t kBreakEcho[] = {'^', 'C', kCarriageReturn, kLineFeed};

constexpr int kBreakExitCode = 255;
// The terminal hung up or its input ended: the exit status of a hang-up signal.
constexpr int kHangUpExitCode = 129;
// No memory for the screen model: the exit status of a program without a terminal.
constexpr int kNoScreenExitCode = 1;

void AppendDecimal(unsigned value, int digits, std::string& out) {
  char text[8];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(text, static_cast<std::size_t>(digits));
}

void AppendHexadecimal(unsigned value, std::string& out) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

Console::Console(host::Terminal& terminal, host::Process& process, IoState& io)
    : terminal_(terminal), process_(process), io_(io), line_input_(input_.bytes()) {}

void Console::StartConsole() {
  const host::ScreenSize size = terminal_.Size();
  if (screen_.Reset(size.columns, size.rows, terminal_.TextAttribute())) return;
  process_.ReleaseTerminal();
  process_.ReportNoMemoryForScreen();
  Exit(kNoScreenExitCode);
}

void Console::ClearScreen() {
  if (!Render()) HangUp();
  screen_.Clear();
  if (!ShowChanges()) HangUp();
  TestBreak();
}

void Console::WriteText(std::span<const std::uint8_t> bytes) {
  if (io_.PendingIoCode != 0) return;
  Collect(bytes);
  HandOver();
}

void Console::WriteLine(const text::ShortText& text) {
  if (io_.PendingIoCode != 0) return;
  Collect(text.bytes());
  Collect(kLineEnd);
  HandOver();
}

void Console::WriteLine(const text::ShortText& first, const text::ShortText& second) {
  if (io_.PendingIoCode != 0) return;
  Collect(first.bytes());
  Collect(second.bytes());
  Collect(kLineEnd);
  HandOver();
}

std::int32_t Console::ReadNumber() {
  return textio::ReadNumber(input_, io_, [this] { return TakeLine(); });
}

text::ShortText Console::ReadRestOfLine() {
  return input_.ReadRestOfLine(io_, [this] { return TakeLine(); });
}

void Console::SkipLine() {
  input_.SkipLine(io_, [this] { return TakeLine(); });
}

void Console::Check(CheckSite site) {
  if (io_.PendingIoCode != 0) RunTimeErrorStop(io_.PendingIoCode, site);
}

void Console::RunTimeErrorStop(int code, CheckSite site) {
  // The report follows even when the terminal is gone.
  static_cast<void>(Render());
  process_.ReleaseTerminal();
  const unsigned low_byte = static_cast<unsigned>(code) & 0xFFu;
  std::string report = "Runtime error ";
  AppendDecimal(low_byte, 3, report);
  report += " at ";
  AppendHexadecimal(site.segment, report);
  report += ':';
  AppendHexadecimal(site.offset, report);
  report += ".\r\n";
  process_.WriteStandardOutput(report);
  Exit(static_cast<int>(low_byte));
}

void Console::EndProgram(int code) {
  static_cast<void>(Render());
  Exit(code);
}

bool Console::TakeLine() {
  line_input_.Begin(input_.end());
  for (;;) {
    const host::KeyEvent key = terminal_.ReadKey();
    switch (key.kind) {
      case host::KeyEvent::Kind::kBreak:
        BreakStop();
      case host::KeyEvent::Kind::kHangUp:
        HangUp();
      case host::KeyEvent::Kind::kRedraw:
        // The shell may have written over the screen while the program was stopped.
        if (!terminal_.Redraw(screen_.Image())) HangUp();
        TestBreak();
        continue;
      case host::KeyEvent::Kind::kNoCharacter:
        TestBreak();
        continue;
      case host::KeyEvent::Kind::kCharacter:
        break;
    }
    TestBreak();
    const LineInput::KeyResult result = line_input_.Feed(key.code);
    if (result.echo.size > 0) {
      Collect(result.echo.view());
      HandOver();
    }
    if (result.complete) {
      input_.Filled(line_input_.end());
      return true;
    }
  }
}

void Console::Collect(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    collected_[collected_size_++] = byte;
    if (collected_size_ == kOutputBufferSize) HandOver();
  }
}

void Console::HandOver() {
  if (!Render()) HangUp();
  TestBreak();
}

bool Console::Render() {
  if (collected_size_ == 0) return true;
  for (std::size_t i = 0; i < collected_size_; ++i) screen_.Put(collected_[i]);
  collected_size_ = 0;
  return ShowChanges();
}

bool Console::ShowChanges() {
  const bool shown = terminal_.Show({screen_.changes(), screen_.Image()});
  screen_.ForgetChanges();
  return shown;
}

void Console::TestBreak() {
  if (terminal_.TakeBreak()) BreakStop();
}

void Console::BreakStop() {
  // The flag may be set as well when the break arrived as a key; the stop clears it either way.
  static_cast<void>(terminal_.TakeBreak());
  terminal_.DiscardPendingKeys();
  collected_size_ = 0;
  for (std::uint8_t byte : kBreakEcho) screen_.Put(byte);
  // The program ends with 255 whether or not the terminal is still there to show the "^C".
  static_cast<void>(ShowChanges());
  Exit(kBreakExitCode);
}

void Console::HangUp() { Exit(kHangUpExitCode); }

void Console::Exit(int code) {
  process_.Exit(code);
  // A process whose Exit came back would break its promise; there is nothing left to do.
  std::abort();
}

}  // namespace textio
