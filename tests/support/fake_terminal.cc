/*
 * Plays a queue of scripted keys to the program and turns what it draws into transcripts. The
 * scripting calls fill the queue that ReadKey empties. Show and Redraw each build one string and
 * pass it to HandOver, which records it and decides whether the write succeeds. A scripted key,
 * the number of writes or a direct call can set the break flag, and TakeBreak clears it.
 */
#include "tests/support/fake_terminal.h"

#include <array>

#include "text/cp866.h"
#include "text/utf8.h"

namespace fakes {

namespace {

void AppendGlyph(std::uint8_t byte, std::string& out) {
  // Four bytes hold the longest UTF-8 sequence; only the length EncodeUtf8 returns is appended.
  std::array<char, 4> room{};
  out.append(room.data(), text::EncodeUtf8(text::kCp866Glyphs[byte], room));
}

}  // namespace

FakeTerminal::FakeTerminal(host::ScreenSize size) : size_(size) {}

FakeTerminal& FakeTerminal::Key(host::KeyEvent key) {
  // The pending break goes with this key and is then cleared, so one request marks one key.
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

bool FakeTerminal::Show(const host::ScreenUpdate& update) {
  std::string transcript;
  for (const host::ScreenChange& change : update.changes) {
    changes_.push_back(change);
    switch (change.kind) {
      case host::ScreenChange::Kind::kDraw:
        AppendGlyph(change.cell.character, transcript);
        break;
      case host::ScreenChange::Kind::kCarriageReturn:
        transcript += '\r';
        break;
      case host::ScreenChange::Kind::kLineFeed:
      case host::ScreenChange::Kind::kScroll:
        transcript += '\n';
        break;
      case host::ScreenChange::Kind::kBackspace:
        transcript += '\b';
        break;
      case host::ScreenChange::Kind::kClear:
        transcript += kClearMark;
        break;
    }
  }
  return HandOver(std::move(transcript));
}

bool FakeTerminal::Redraw(const host::ScreenImage& image) {
  std::string transcript(kRedrawMark);
  int rows = image.rows;
  const auto row_is_blank = [&](int row) {
    for (int column = 0; column < image.columns; ++column) {
      if (image.At(column, row).character != ' ') return false;
    }
    return true;
  };
  while (rows > 0 && row_is_blank(rows - 1)) --rows;
  // Blank rows above the last used one still give a line feed, so transcript lines match screen
  // rows.
  for (int row = 0; row < rows; ++row) {
    int length = image.columns;
    while (length > 0 && image.At(length - 1, row).character == ' ') --length;
    for (int column = 0; column < length; ++column) {
      AppendGlyph(image.At(column, row).character, transcript);
    }
    transcript += '\n';
  }
  transcript += "<cursor " + std::to_string(image.cursor.column) + "," +
                std::to_string(image.cursor.row) + ">";
  return HandOver(std::move(transcript));
}

bool FakeTerminal::HandOver(std::string transcript) {
  writes_.push_back(std::move(transcript));
  const int count = static_cast<int>(writes_.size());
  // The write is already recorded, so count is at least 1 and the default of 0 matches no write.
  if (count == break_after_write_) break_flag_ = true;
  // With 3 set, writes 1 and 2 succeed and later ones fail, though they are still recorded.
  return fail_writes_from_ == 0 || count < fail_writes_from_;
}

host::KeyEvent FakeTerminal::ReadKey() {
  // Once the input has ended it stays ended.
  if (hung_up_ || script_.empty()) {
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
  // hung_up_ stays as it is, so keys scripted after this are played unless the input had already
  // ended.
  script_.clear();
}

}  // namespace fakes
