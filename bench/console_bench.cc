// The console's hot paths: the number reader over typical menu answers, the line input per key
// (the editor alone, and the whole console path from a key to its echo handed to the terminal),
// and the screen model per byte drawn, alone and with the VT renderer turning its changes into
// a terminal's bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/messages.h"
#include "host/process.h"
#include "host/screen_changes.h"
#include "host/terminal.h"
#include "host/vt/glyph_table.h"
#include "host/vt/renderer.h"
#include "textio/console.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"
#include "textio/line_input.h"
#include "textio/number_reader.h"
#include "textio/screen.h"

namespace {

// Reports the time of one item (a key, a byte) beside the time of one iteration.
void ReportPerItem(benchmark::State& state, std::int64_t items_per_iteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items_per_iteration);
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(items_per_iteration),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- The number reader ---

constexpr std::string_view kTypicalTokens[] = {
    "1", "2", "3", "4", "+2", "$2", "0002", "65537", "-1", "2147483647", "$FFFFFFFF", "12x"};

void BM_ParseNumber(benchmark::State& state) {
  const std::string_view token = kTypicalTokens[state.range(0)];
  state.SetLabel(std::string(token));
  for (auto _ : state) {
    benchmark::DoNotOptimize(textio::ParseNumber(token));
  }
}
BENCHMARK(BM_ParseNumber)->DenseRange(0, std::size(kTypicalTokens) - 1);

// One menu answer as ReadNumber takes it: the previous line end skipped, a refill with the same
// typed line each time, as the console's after each Enter, blanks skipped, the token collected
// and converted.
void BM_ReadNumber(benchmark::State& state) {
  constexpr std::string_view kLine = "  2\r\n";
  textio::InputBuffer input;
  const auto refill = [&input, kLine] {
    std::memcpy(input.bytes().data(), kLine.data(), kLine.size());
    input.Filled(kLine.size());
    return true;
  };
  textio::IoState io;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textio::ReadNumber(input, io, refill));
  }
}
BENCHMARK(BM_ReadNumber);

// --- The line input, the editor alone ---

void BM_LineInputTypeCharacter(benchmark::State& state) {
  std::array<std::uint8_t, textio::LineInput::kBufferSize> buffer{};
  textio::LineInput line(buffer);
  line.Begin(0);
  for (auto _ : state) {
    if (line.length() == textio::LineInput::kMaxLength) line.Begin(0);
    benchmark::DoNotOptimize(line.Feed('a'));
  }
  ReportPerItem(state, 1);
}
BENCHMARK(BM_LineInputTypeCharacter);

// A character typed and erased again: two keys per iteration.
void BM_LineInputTypeAndErase(benchmark::State& state) {
  std::array<std::uint8_t, textio::LineInput::kBufferSize> buffer{};
  textio::LineInput line(buffer);
  line.Begin(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(line.Feed('a'));
    benchmark::DoNotOptimize(line.Feed(8));
  }
  ReportPerItem(state, 2);
}
BENCHMARK(BM_LineInputTypeAndErase);

// Enter after a line of 60 characters, then Ctrl-F on the new line recalls all 60: the two
// keys with the longest work besides erasing a whole line.
void BM_LineInputEnterAndRecall(benchmark::State& state) {
  std::array<std::uint8_t, textio::LineInput::kBufferSize> buffer{};
  textio::LineInput line(buffer);
  line.Begin(0);
  for (int i = 0; i < 60; ++i) static_cast<void>(line.Feed('a'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(line.Feed(13));
    line.Begin(line.end());
    benchmark::DoNotOptimize(line.Feed(6));
  }
  ReportPerItem(state, 2);
}
BENCHMARK(BM_LineInputEnterAndRecall);

// --- The whole console path of a key: editor, screen model, renderer, hand-over ---

// A terminal that plays the same typed line forever and renders every hand-over into VT bytes
// as the POSIX terminal does, but throws them away instead of writing them, so only the
// program's own work is measured.
class LoopingTerminal final : public host::Terminal {
 public:
  explicit LoopingTerminal(std::string_view keys)
      : keys_(keys), glyphs_(host::GlyphTable::Utf8()), renderer_(glyphs_) {}
  host::ScreenSize Size() const override { return {80, 25}; }
  std::uint8_t TextAttribute() const override { return 0x07; }
  bool Show(const host::ScreenUpdate& update) override {
    bytes_.clear();
    renderer_.Render(update.changes, bytes_);
    benchmark::DoNotOptimize(bytes_.data());
    ++hand_overs_;
    return true;
  }
  bool Redraw(const host::ScreenImage& image) override {
    bytes_.clear();
    renderer_.Redraw(image, bytes_);
    return true;
  }
  host::KeyEvent ReadKey() override {
    const auto code = static_cast<std::uint8_t>(keys_[next_]);
    next_ = (next_ + 1) % keys_.size();
    return {host::KeyEvent::Kind::kCharacter, code};
  }
  bool TakeBreak() override { return false; }
  void DiscardPendingKeys() override {}

  [[nodiscard]] std::int64_t hand_overs() const { return hand_overs_; }

 private:
  std::string_view keys_;
  std::size_t next_ = 0;
  host::GlyphTable glyphs_;
  host::VtRenderer renderer_;
  std::string bytes_;
  std::int64_t hand_overs_ = 0;
};

class NoProcess final : public host::Process {
 public:
  void WriteStandardOutput(std::string_view) override {}
  void ReleaseTerminal() override {}
  [[noreturn]] void Exit(int) override { std::abort(); }
};

// One typed line of 14 characters and Enter per iteration, each key echoed through the screen
// model, rendered and handed to the terminal: the per-key cost of the line input as the user
// meets it. SkipLine takes the whole line, since the line before it has been read up.
void BM_ConsoleKeyToEcho(benchmark::State& state) {
  constexpr std::string_view kLine = "attack at dawn\r";
  LoopingTerminal terminal(kLine);
  NoProcess process;
  textio::IoState io;
  textio::Console console(terminal, process, io);
  console.StartConsole();
  for (auto _ : state) {
    console.SkipLine();
  }
  ReportPerItem(state, static_cast<std::int64_t>(kLine.size()));
  state.counters["writes_per_key"] = benchmark::Counter(
      static_cast<double>(terminal.hand_overs()) /
      (static_cast<double>(state.iterations()) * static_cast<double>(kLine.size())));
}
BENCHMARK(BM_ConsoleKeyToEcho);

// --- The screen model and its renderer, per byte drawn ---

// The dialogue's kind of output: code page 866 Cyrillic, blanks, Latin capitals and line ends,
// enough of it to wrap and scroll an 80 x 25 screen.
std::string DialogueBytes() {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    bytes += app::messages::kMenuPrompt.view();
    bytes += "LXFOPVEFRNHRLXFOPVEFRNHRLXFOPVEFRNHRLXFOPVEFRNHRLXFOPVEFRNHR";
    bytes += "\r\n";
  }
  return bytes;
}

// The console hands its output over in parts of at most 128 bytes; the model's changes are
// forgotten, or first rendered, after each part as they are after each hand-over.
constexpr std::size_t kHandOverBytes = 128;

void BM_ScreenPut(benchmark::State& state) {
  const std::string bytes = DialogueBytes();
  textio::Screen screen(80, 25);
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += kHandOverBytes) {
      const std::size_t end = std::min(bytes.size(), at + kHandOverBytes);
      for (std::size_t i = at; i < end; ++i) screen.Put(static_cast<std::uint8_t>(bytes[i]));
      benchmark::DoNotOptimize(screen.changes().data());
      screen.ForgetChanges();
    }
    benchmark::ClobberMemory();
  }
  ReportPerItem(state, static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ScreenPut);

// The model and the VT renderer's bytes for a UTF-8 terminal, as every hand-over makes them.
void BM_ScreenAndVtRendererPut(benchmark::State& state) {
  const std::string bytes = DialogueBytes();
  const host::GlyphTable glyphs = host::GlyphTable::Utf8();
  const host::VtRenderer renderer(glyphs);
  textio::Screen screen(80, 25);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (std::size_t at = 0; at < bytes.size(); at += kHandOverBytes) {
      const std::size_t end = std::min(bytes.size(), at + kHandOverBytes);
      for (std::size_t i = at; i < end; ++i) screen.Put(static_cast<std::uint8_t>(bytes[i]));
      renderer.Render(screen.changes(), out);
      screen.ForgetChanges();
    }
    benchmark::DoNotOptimize(out.data());
  }
  ReportPerItem(state, static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ScreenAndVtRendererPut);

// Making the glyph table: a one-time job of the start-up.
void BM_GlyphTableUtf8(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::GlyphTable::Utf8());
  }
}
BENCHMARK(BM_GlyphTableUtf8);

}  // namespace
