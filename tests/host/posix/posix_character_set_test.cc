// The locale's character set: which sets count as UTF-8, the glyph tables built through iconv
// for the others, and the keys read in them, each key case replayed at every split point.
#include "host/posix/character_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/vt/glyph_table.h"
#include "tests/support/key_decoding.h"

namespace host {
namespace {

using key_decoding::Case;
using key_decoding::Char;
using key_decoding::kNone;

void ExpectAtEverySplit(const Case& c, const char* codeset) {
  key_decoding::ExpectAtEverySplit<LocaleKeyDecoder>(c, codeset);
}

TEST(PosixCharacterSetTest, AsciiAndUtf8LocalesGetTheUtf8Table) {
  const GlyphTable utf8 = GlyphTable::Utf8();
  for (const char* codeset : {"", "ANSI_X3.4-1968", "ASCII", "UTF-8", "utf8", "utf-8"}) {
    SCOPED_TRACE(codeset);
    EXPECT_TRUE(CountsAsUtf8(codeset));
    const GlyphTable table = GlyphTableForCodeset(codeset);
    for (int byte = 0; byte < 256; ++byte) {
      ASSERT_EQ(table[static_cast<std::uint8_t>(byte)], utf8[static_cast<std::uint8_t>(byte)])
          << "byte " << byte;
    }
  }
  EXPECT_FALSE(CountsAsUtf8("KOI8-R"));
  EXPECT_FALSE(CountsAsUtf8("ISO-8859-5"));
}

// KOI8-R has the Cyrillic letters and, by iconv, all of code page 866's box drawing; it lacks
// the Ukrainian and Belarusian letters, the numero sign, the currency sign and the pictures.
TEST(PosixCharacterSetTest, Koi8rTableHasKoi8rBytesAndQuestionMarksForWhatItLacks) {
  const GlyphTable table = GlyphTableForCodeset("KOI8-R");
  struct GlyphCase {
    std::uint8_t cp866;
    const char* koi8r;
  };
  const GlyphCase cases[] = {
      // ASCII stays itself.
      {'A', "A"},
      {'z', "z"},
      {'$', "$"},
      // Cyrillic letters.
      {0x80, "\xE1"},  // А
      {0x86, "\xF6"},  // Ж
      {0xA0, "\xC1"},  // а
      {0xEF, "\xD1"},  // я
      {0xF0, "\xB3"},  // Ё
      {0xF1, "\xA3"},  // ё
      // Box drawing and symbols KOI8-R has.
      {0xB0, "\x90"},  // ░
      {0xB3, "\x81"},  // │
      {0xC9, "\xA5"},  // ╔
      {0xCD, "\xA0"},  // ═
      {0xFB, "\x96"},  // √
      {0xFE, "\x94"},  // ■
      {0xF8, "\x9C"},  // °
      {0xFF, "\x9A"},  // no-break space
      // What KOI8-R lacks.
      {0xF2, "?"},  // Є
      {0xF4, "?"},  // Ї
      {0xF6, "?"},  // Ў
      {0xFC, "?"},  // №
      {0xFD, "?"},  // ¤
      {0x01, "?"},  // ☺
      {0x7F, "?"},  // ⌂
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.cp866});
    EXPECT_EQ(table[c.cp866], c.koi8r);
  }
}

TEST(PosixCharacterSetTest, UnknownCharacterSetKeepsAsciiAndShowsQuestionMarks) {
  const GlyphTable table = GlyphTableForCodeset("NO-SUCH-CHARACTER-SET");
  EXPECT_EQ(table['A'], "A");
  EXPECT_EQ(table[' '], " ");
  EXPECT_EQ(table[0x80], "?");
  EXPECT_EQ(table[0x01], "?");
}
TEST(PosixCharacterSetTest, OtherCharacterSetsDecodeThroughIconv) {
  const Case koi8r[] = {
      {"ascii", "Ab", {Char('A'), Char('b')}},
      {"small a", "\xc1", {Char(0xA0)}},
      {"capital zhe", "\xf6", {Char(0x86)}},
      {"capital yo", "\xb3", {Char(0xF0)}},
      {"light shade", "\x90", {Char(0xB0)}},
      {"no-break space", "\x9a", {Char(0xFF)}},
      {"integral sign, lacking in code page 866", "\x93", {kNone}},
      {"backspace and enter", "\x7f\r", {Char(8), Char(13)}},
      {"up arrow", "\x1b[A", {kNone}},
      {"alt+cyrillic", "\x1b\xc1", {kNone}},
  };
  for (const Case& c : koi8r) ExpectAtEverySplit(c, "KOI8-R");

  const Case euc_kr[] = {
      {"two-byte capital a", "\xac\xa1", {Char(0x80)}},
      {"two-byte small a", "\xac\xd1", {Char(0xA0)}},
      {"hangul, lacking in code page 866", "\xb0\xa1", {kNone}},
      {"lead then letter",
       "\xac"
       "a",
       {kNone, Char('a')}},
      {"alt+two-byte letter", "\x1b\xac\xa1", {kNone}},
  };
  for (const Case& c : euc_kr) ExpectAtEverySplit(c, "EUC-KR");

  // Strings and sequences are made of the bytes below 0x80 whatever the set: in Shift_JIS,
  // where 0x5C and 0x7E are the yen sign and the overline as characters, ESC \ still ends a
  // string and ESC [ 2 ~ is still one key.
  const Case shift_jis[] = {
      {"title ended by st", "\x1b]title\x1b\\a", {Char('a')}},
      {"insert key", "\x1b[2~a", {kNone, Char('a')}},
      {"yen sign, lacking in code page 866", "\x5c", {kNone}},
  };
  for (const Case& c : shift_jis) ExpectAtEverySplit(c, "SHIFT_JIS");

  const Case koi8r_sequences[] = {
      {"title in koi8-r", "\x1b]l\xf6\xc1\x1b\\\xc1", {Char(0xA0)}},
      {"modified f1", "\x1bO2P\xc1", {kNone, Char(0xA0)}},
  };
  for (const Case& c : koi8r_sequences) ExpectAtEverySplit(c, "KOI8-R");
}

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
TEST(PosixCharacterSetTest, AControlKeyAfterTheBadStartOfACharacterComesOutAtOnce) {
  if (!IconvKnows("GB18030")) GTEST_SKIP() << "iconv has no GB18030";
  const Instant now = Instant{} + std::chrono::hours(1);
  const KeyEvent bad_character{KeyEvent::Kind::kNoCharacter, 0};
  struct ControlCase {
    std::string bytes;  // the start of a four-byte character, then a control key
    KeyEvent key;
  };
  const ControlCase cases[] = {
      {"\xd0\x32\r", {KeyEvent::Kind::kCharacter, 13}},
      {"\xd0\x32\x81\x7f", {KeyEvent::Kind::kCharacter, 8}},
      {"\xd0\x32\x01", {KeyEvent::Kind::kCharacter, 1}},
  };
  for (const ControlCase& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.bytes));
    LocaleKeyDecoder decoder("GB18030");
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
}  // namespace host
