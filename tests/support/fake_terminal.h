// FakeTerminal: a terminal that plays a script of keys and records every hand-over. Each Show
// or Redraw is kept as one transcript string, so tests see the hand-overs as well as what they
// drew: a drawn cell as the UTF-8 of its glyph, CR, LF (a scroll too) and BS as those bytes, a
// clear as kClearMark, and a redraw as kRedrawMark, the model's rows up to the last one that is
// not blank (each without its trailing blanks, each ending in LF) and "<cursor C,R>". When the
// script runs out, ReadKey answers that the input has ended (a hang-up), so a test that expects
// more input than it scripted ends instead of waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal.h"

namespace fakes {

inline constexpr std::string_view kClearMark = "<clear>";
inline constexpr std::string_view kRedrawMark = "<redraw>";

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

  // Sets the break flag as soon as the `count`-th hand-over (1 for the first) has been made.
  void RaiseBreakAfterWrite(int count) { break_after_write_ = count; }
  // The `count`-th hand-over and every later one fail, as on a terminal that hung up.
  void FailWritesFrom(int count) { fail_writes_from_ = count; }
  // Sets the break flag now.
  void RaiseBreak() { break_flag_ = true; }

  // What the program did: one transcript per hand-over.
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }
  // Every hand-over's changes, in order.
  [[nodiscard]] const std::vector<host::ScreenChange>& changes() const { return changes_; }
  // Every transcript, joined.
  [[nodiscard]] std::string output() const;
  [[nodiscard]] std::size_t keys_left() const { return script_.size(); }
  [[nodiscard]] int keys_read() const { return keys_read_; }
  [[nodiscard]] int discard_calls() const { return discard_calls_; }
  [[nodiscard]] bool break_flag() const { return break_flag_; }

  // host::Terminal
  [[nodiscard]] host::ScreenSize Size() const override { return size_; }
  // The PC's light grey on black, as a terminal with colours of its own answers.
  [[nodiscard]] std::uint8_t TextAttribute() const override { return 0x07; }
  [[nodiscard]] bool Show(const host::ScreenUpdate& update) override;
  [[nodiscard]] bool Redraw(const host::ScreenImage& image) override;
  [[nodiscard]] host::KeyEvent ReadKey() override;
  [[nodiscard]] bool TakeBreak() override;
  void DiscardPendingKeys() override;

 private:
  struct ScriptedKey {
    host::KeyEvent key;
    bool raises_break = false;
  };

  // Records one hand-over; false once writes fail.
  bool HandOver(std::string transcript);

  host::ScreenSize size_;
  std::vector<host::ScreenChange> changes_;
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
