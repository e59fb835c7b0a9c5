/*
 * Scripted keys wait in a queue that ReadKey empties from the front, while Write logs output; both
 * can set the one break flag, which stays set until TakeBreak collects it.
 */
#include "tests/fakes/fake_terminal.h"

namespace fakes {

FakeTerminal::FakeTerminal(host::ScreenSize size)
    : size_(size), glyphs_(host::GlyphTable::Utf8()) {}

FakeTerminal& FakeTerminal::Key(host::KeyEvent key) {
  // The pending mark goes to this key alone: after RaiseBreakWithNextKey().Type("ab"), reading 'a'
  // sets the flag and 'b' does not.
  script_.push_back({key, raise_break_with_next_key_});
  raise_break_with_next_key_ = false;
  return *this;
}

FakeTerminal& FakeTerminal::Type(std::string_view cp866) {
  for (char byte : cp866) Press(static_cast<std::uint8_t>(byte));
  return *this;
}

FakeTerminal& FakeTerminal::TypeLine(std::string_view cp866) { return Type(cp866).Enter(); }

FakeTerminal& FakeTerminal::Press(std::uint8_t code) {
  return Key({host::KeyEvent::Kind::kCharacter, code});
}

FakeTerminal& FakeTerminal::RaiseBreakWithNextKey() {
  raise_break_with_next_key_ = true;
  return *this;
}

std::string FakeTerminal::output() const {
  std::string all;
  for (const std::string& write : writes_) all += write;
  return all;
}

bool FakeTerminal::Write(std::string_view bytes) {
  writes_.emplace_back(bytes);
  const int count = static_cast<int>(writes_.size());
  if (count == break_after_write_) break_flag_ = true;
  // The call is recorded before it is counted, so failed writes still appear in output(). After
  // FailWritesFrom(3), calls 1 and 2 succeed and call 3 returns false.
  return fail_writes_from_ == 0 || count < fail_writes_from_;
}

host::KeyEvent FakeTerminal::ReadKey() {
  // Once the input has ended it stays ended.
  if (hung_up_ || script_.empty()) {
    // Keys scripted after this stay unread, and this answer is not counted in keys_read_.
    hung_up_ = true;
    return {host::KeyEvent::Kind::kHangUp, 0};
  }
  const ScriptedKey next = script_.front();
  script_.pop_front();
  ++keys_read_;
  if (next.raises_break) break_flag_ = true;
  if (next.key.kind == host::KeyEvent::Kind::kHangUp) hung_up_ = true;
  return next.key;
}

bool FakeTerminal::TakeBreak() {
  const bool was_set = break_flag_;
  break_flag_ = false;
  return was_set;
}

void FakeTerminal::DiscardPendingKeys() {
  ++discard_calls_;
  // Unless more keys are scripted afterwards, the next ReadKey reports a hang-up.
  script_.clear();
}

}  // namespace fakes
