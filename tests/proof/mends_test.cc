// Regression tests of the faults the proofs found, one test per fault, each named in the first
// sentence of its comment.
#include <gmock/gmock.h>
#include <iconv.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "host/terminal.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/vigenere_screens.h"

namespace e2e::vigenere {
namespace {

using host::KeyEvent;

bool IconvKnows(const char* charset) {
  const iconv_t converter = iconv_open("UTF-32LE", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(converter);
  return true;
}

// An Enter or a Backspace typed after the bad start of a character of several bytes was
// swallowed into that character, because iconv waited for all four bytes of a GB18030 character
// before it would call the start bad: the key was lost, or came only with the next key. A
// control key now ends the bad character at once and counts as itself.
TEST(MendsTest, AControlKeyAfterTheBadStartOfACharacterComesOutAtOnce) {
  if (!IconvKnows("GB18030")) GTEST_SKIP() << "iconv has no GB18030";
  const host::Instant now = host::Instant{} + std::chrono::hours(1);
  const KeyEvent bad_character{KeyEvent::Kind::kNoCharacter, 0};
  struct Case {
    std::string bytes;  // the start of a four-byte character, then a control key
    KeyEvent key;
  };
  const Case cases[] = {
      {"\xd0\x32\r", {KeyEvent::Kind::kCharacter, 13}},
      {"\xd0\x32\x81\x7f", {KeyEvent::Kind::kCharacter, 8}},
      {"\xd0\x32\x01", {KeyEvent::Kind::kCharacter, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Escaped(test.bytes));
    host::KeyDecoder decoder("GB18030");
    std::vector<KeyEvent> keys;
    for (char byte : test.bytes) {
      for (const KeyEvent& key : decoder.Feed(static_cast<std::uint8_t>(byte), now)) {
        keys.push_back(key);
      }
    }
    EXPECT_THAT(keys, ::testing::ElementsAre(bad_character, test.key));
    EXPECT_FALSE(decoder.Deadline());
  }
}

}  // namespace
}  // namespace e2e::vigenere
