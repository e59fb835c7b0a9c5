// FakeTerminal: a terminal that plays a script of keys and records every write. Each Write call
// is kept as one string, so tests see the hand-overs as well as the bytes. When the script runs
// out, ReadKey answers that the input has ended (a hang-up), so a test that expects more input
// than it scripted ends instead of waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/glyph_table.h"
#include "host/terminal.h"

namespace fakes {

class FakeTerminal final : public host::Terminal {
 public:
  explicit FakeTerminal(host::ScreenSize size = {80, 25});

  // The script. Each adds keys at its end and returns the terminal for chaining.
  FakeTerminal& Key(host::KeyEvent key);
  // One character key per byte of `cp866` (code page 866 bytes, not UTF-8; 13 is Enter).
  FakeTerminal& Type(std::string_view cp866);
  // `cp866`, then Enter.
  FakeTerminal& TypeLine(std::string_view cp866);
  // One character key with `code` (8 Backspace, 27 Esc, 4 Ctrl-D and so on).
  FakeTerminal& Press(std::uint8_t code);
  FakeTerminal& Enter() { return Press(13); }
  FakeTerminal& Break() { return Key({host::KeyEvent::Kind::kBreak, 0}); }
  FakeTerminal& NoCharacter() { return Key({host::KeyEvent::Kind::kNoCharacter, 0}); }
  FakeTerminal& Redraw() { return Key({host::KeyEvent::Kind::kRedraw, 0}); }
  FakeTerminal& HangUp() { return Key({host::KeyEvent::Kind::kHangUp, 0}); }
  // Sets the break flag when the next scripted key is read, as a SIGINT arriving with it would.
  FakeTerminal& RaiseBreakWithNextKey();

  // Sets the break flag as soon as the `count`-th Write call (1 for the first) has been made.
  void RaiseBreakAfterWrite(int count) { break_after_write_ = count; }
  // The `count`-th Write call and every later one fail, as on a terminal that hung up.
  void FailWritesFrom(int count) { fail_writes_from_ = count; }
  // Sets the break flag now.
  void RaiseBreak() { break_flag_ = true; }

  // What the program did.
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }
  // Every write, joined.
  [[nodiscard]] std::string output() const;
  [[nodiscard]] std::size_t keys_left() const { return script_.size(); }
  [[nodiscard]] int keys_read() const { return keys_read_; }
  [[nodiscard]] int discard_calls() const { return discard_calls_; }
  [[nodiscard]] bool break_flag() const { return break_flag_; }

  // host::Terminal
  [[nodiscard]] host::ScreenSize Size() const override { return size_; }
  [[nodiscard]] const host::GlyphTable& Glyphs() const override { return glyphs_; }
  [[nodiscard]] bool Write(std::string_view bytes) override;
  [[nodiscard]] host::KeyEvent ReadKey() override;
  [[nodiscard]] bool TakeBreak() override;
  void DiscardPendingKeys() override;

 private:
  struct ScriptedKey {
    host::KeyEvent key;
    bool raises_break = false;
  };

  host::ScreenSize size_;
  host::GlyphTable glyphs_;
  std::deque<ScriptedKey> script_;
  bool raise_break_with_next_key_ = false;
  std::vector<std::string> writes_;
  int break_after_write_ = 0;
  int fail_writes_from_ = 0;
  bool break_flag_ = false;
  bool hung_up_ = false;
  int keys_read_ = 0;
  int discard_calls_ = 0;
};

}  // namespace fakes
