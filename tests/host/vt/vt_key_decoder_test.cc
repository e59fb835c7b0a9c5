// The UTF-8 key decoder: one table of byte sequences and the keys they must give, each replayed
// at every split point with gaps that must not matter, then the cases where the time between
// the bytes decides; and the key parser fed code points, as a terminal that gives characters
// instead of bytes feeds it.
#include "host/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/vt/key_parser.h"
#include "tests/support/key_decoding.h"

namespace host {
namespace {

using key_decoding::Burst;
using key_decoding::Case;
using key_decoding::Char;
using key_decoding::Decode;
using key_decoding::Keys;
using key_decoding::kNone;
using key_decoding::kStart;
using std::chrono::milliseconds;

void ExpectAtEverySplit(const Case& c) { key_decoding::ExpectAtEverySplit<Utf8KeyDecoder>(c); }

Keys Listed(const DecodedKeys& keys) { return Keys(keys.begin(), keys.end()); }

TEST(Utf8KeyDecoderTest, Utf8BytesGiveTheirKeysHoweverTheyAreSplit) {
  const Case cases[] = {
      // Plain bytes: ASCII, Enter, both Backspaces, and every other control code as itself.
      {"letter", "a", {Char('a')}},
      {"digits", "42", {Char('4'), Char('2')}},
      {"enter", "\r", {Char(13)}},
      {"delete is backspace", "\x7f", {Char(8)}},
      {"ctrl-h is backspace", "\x08", {Char(8)}},
      {"ctrl-a", "\x01", {Char(1)}},
      {"ctrl-s", "\x13", {Char(19)}},
      {"ctrl-z", "\x1a", {Char(26)}},
      {"ctrl-backslash", "\x1c", {Char(28)}},
      {"tab", "\t", {Char(9)}},
      {"line feed", "\n", {Char(10)}},
      {"nul", std::string(1, '\0'), {Char(0)}},
      {"lone esc after the wait", "\x1b", {Char(27)}},

      // Escape sequences: one key without a character code each.
      {"up arrow", "\x1b[A", {kNone}},
      {"ctrl-right", "\x1b[1;5C", {kNone}},
      {"delete key", "\x1b[3~", {kNone}},
      {"private parameters", "\x1b[?1;2c", {kNone}},
      {"intermediate byte", "\x1b[ q", {kNone}},
      {"linux console f1", "\x1b[[A", {kNone}},
      {"ss3 f1", "\x1bOP", {kNone}},
      {"sequence then a letter", "\x1b[Bx", {kNone, Char('x')}},
      {"two sequences", "\x1b[A\x1b[B", {kNone, kNone}},

      // Alt: ESC and one whole key.
      {"alt+a",
       "\x1b"
       "a",
       {kNone}},
      {"alt+enter", "\x1b\r", {kNone}},
      {"alt+backspace", "\x1b\x7f", {kNone}},
      {"alt+cyrillic", "\x1b\xd0\x96", {kNone}},
      {"alt+emoji", "\x1b\xf0\x9f\x98\x80", {kNone}},
      {"alt+esc", "\x1b\x1b", {kNone}},
      {"alt+up from a meta-prefix terminal", "\x1b\x1b[A", {kNone}},
      {"alt+f1 from a meta-prefix terminal", "\x1b\x1bOP", {kNone}},
      {"alt+esc then a letter", "\x1b\x1bx", {kNone, Char('x')}},
      {"alt+[ then a letter", "\x1b[x", {kNone}},  // one sequence: x is a final byte

      // Torn sequences: the byte that cannot belong starts afresh.
      {"enter inside parameters", "\x1b[1\r", {kNone, Char(13)}},
      {"esc inside parameters", "\x1b[1\x1b[A", {kNone, kNone}},
      {"enter after ss3", "\x1bO\r", {kNone, Char(13)}},
      {"enter after linux prefix", "\x1b[[\r", {kNone, Char(13)}},
      {"utf-8 inside parameters", "\x1b[1\xd0\x96", {kNone, Char(0x86)}},
      {"alt+broken character",
       "\x1b\xd0"
       "a",
       {kNone, Char('a')}},

      // Characters of code page 866.
      {"capital zhe", "Ж", {Char(0x86)}},
      {"small a", "а", {Char(0xA0)}},
      {"small ya", "я", {Char(0xEF)}},
      {"capital yo", "Ё", {Char(0xF0)}},
      {"small yo", "ё", {Char(0xF1)}},
      {"numero sign", "№", {Char(0xFC)}},
      {"light shade", "░", {Char(0xB0)}},
      {"double corner", "╔", {Char(0xC9)}},
      {"middle dot", "·", {Char(0xFA)}},
      {"no-break space", "\xc2\xa0", {Char(0xFF)}},
      {"a russian word", "Мир", {Char(0x8C), Char(0xA8), Char(0xE0)}},

      // Characters it lacks, or has only at a control position.
      {"smiling face", "☺", {kNone}},
      {"house", "⌂", {kNone}},
      {"euro sign", "€", {kNone}},
      {"latin e acute", "é", {kNone}},
      {"emoji", "\xf0\x9f\x98\x80", {kNone}},
      {"c1 control", "\xc2\x9b", {kNone}},

      // Bytes that are not UTF-8: each stray byte is a key without a character code.
      {"stray continuation", "\x80", {kNone}},
      {"byte ff", "\xff", {kNone}},
      {"byte f5", "\xf5", {kNone}},
      {"overlong nul", "\xc0\x80", {kNone, kNone}},
      {"overlong slash", "\xe0\x80\xaf", {kNone, kNone, kNone}},
      {"overlong four bytes", "\xf0\x80\x80\x80", {kNone, kNone, kNone, kNone}},
      {"surrogate", "\xed\xa0\x80", {kNone, kNone, kNone}},
      {"above u+10ffff", "\xf4\x90\x80\x80", {kNone, kNone, kNone, kNone}},
      {"lead then letter",
       "\xd0"
       "a",
       {kNone, Char('a')}},
      {"lead then enter", "\xe2\x84\r", {kNone, Char(13)}},
      {"lead then esc sequence", "\xd0\x1b[A", {kNone, kNone}},
      {"lead then character", "\xd0Ж", {kNone, Char(0x86)}},
  };
  for (const Case& c : cases) ExpectAtEverySplit(c);
}

// A modified F1 sent over SS3 (ESC O 2 P) left a stray P in the line, and a colour report or a
// terminal's reply to a query typed its whole text into it. Now SS3 takes parameters as CSI
// does, and a string from ESC ], ESC P, ESC X, ESC ^ or ESC _ up to BEL or ST gives nothing; a
// string cut short gives one key without a character code, as any unfinished sequence does.
TEST(Utf8KeyDecoderTest, SequencesATerminalSendsLeaveNothingBetweenTypedLetters) {
  const Case cases[] = {
      // SS3 with parameters.
      {"modified f1", "a\x1bO2Pb", {Char('a'), kNone, Char('b')}},
      {"ctrl-up", "a\x1bO5Ab", {Char('a'), kNone, Char('b')}},
      {"several parameters", "a\x1bO1;5Pb", {Char('a'), kNone, Char('b')}},
      {"enter inside ss3 parameters", "\x1bO2\r", {kNone, Char(13)}},
      {"character inside ss3 parameters", "\x1bO2Ж", {kNone, Char(0x86)}},

      // Whole strings, ended by BEL or by ST.
      {"colour report ended by bel",
       "a\x1b]11;rgb:0000/0000/0000\x07"
       "b",
       {Char('a'), Char('b')}},
      {"colour report ended by st",
       "a\x1b]11;rgb:ffff/ffff/ffff\x1b\\"
       "b",
       {Char('a'), Char('b')}},
      {"device control string reply",
       "a\x1bP1$r0m\x1b\\"
       "b",
       {Char('a'), Char('b')}},
      {"capability reply",
       "a\x1bP1+r544e=787465726d\x1b\\"
       "b",
       {Char('a'), Char('b')}},
      {"start of string", "a\x1bXtext\x1b\\b", {Char('a'), Char('b')}},
      {"privacy message", "a\x1b^private\x1b\\b", {Char('a'), Char('b')}},
      {"application command",
       "a\x1b_app\x07"
       "b",
       {Char('a'), Char('b')}},
      {"empty string", "a\x1b]\x07z", {Char('a'), Char('z')}},
      {"title with cyrillic", "\x1b]lЗаголовок\x1b\\Ж", {Char(0x86)}},
      {"bytes that are not utf-8", "\x1b]\xff\xc0\xd0\x07z", {Char('z')}},
      {"backslash not after esc", "\x1b]a\\b\x07z", {Char('z')}},
      {"two reports back to back",
       "\x1b]10;rgb:1/2/3\x07\x1b]11;rgb:4/5/6\x1b\\"
       "z",
       {Char('z')}},
      {"report then an arrow", "\x1b]11;rgb:0/0/0\x07\x1b[A", {kNone}},
      {"report then a lone esc", "\x1b]11;x\x1b\\\x1b", {Char(27)}},

      // Strings cut short: the string is one key without a character code, and an ESC that does
      // not begin ST begins the next sequence.
      {"esc and an arrow inside a string", "\x1b]11;rgb\x1b[Az", {kNone, kNone, Char('z')}},
      {"esc and a letter inside a string", "\x1b]11;rgb\x1bxz", {kNone, kNone, Char('z')}},
      {"esc esc inside a string", "\x1b]ab\x1b\x1b[A", {kNone, kNone}},
      {"a string inside a string", "\x1b]ab\x1b]cd\x07z", {kNone, Char('z')}},
      {"enter inside a string", "\x1b]11;\rz", {kNone, Char(13), Char('z')}},
      {"backspace inside a string", "\x1bPab\x7f", {kNone, Char(8)}},
      {"alt+] alone", "\x1b]", {kNone}},
      {"alt+p and letters within the wait", "\x1bPab", {kNone}},
      {"esc of st at the end", "\x1b]ab\x1b", {kNone}},
  };
  for (const Case& c : cases) ExpectAtEverySplit(c);
}

// Where the pause between bytes decides: a byte 50 ms or more after an escape sequence's last
// byte no longer belongs to it.
TEST(Utf8KeyDecoderTest, PausesOfFiftyMillisecondsEndEscapeSequences) {
  struct TimedCase {
    const char* name;
    std::vector<Burst> bursts;
    Keys keys;
  };
  const TimedCase cases[] = {
      {"arrow in time", {{milliseconds(0), "\x1b"}, {milliseconds(49), "[A"}}, {kNone}},
      {"esc, then late letters",
       {{milliseconds(0), "\x1b"}, {milliseconds(51), "[A"}},
       {Char(27), Char('['), Char('A')}},
      {"esc, then a letter just at 50 ms",
       {{milliseconds(0), "\x1b"}, {milliseconds(50), "a"}},
       {Char(27), Char('a')}},
      {"alt+[ then a late letter",
       {{milliseconds(0), "\x1b["}, {milliseconds(51), "A"}},
       {kNone, Char('A')}},
      {"parameters, then late digits",
       {{milliseconds(0), "\x1b[1;"}, {milliseconds(51), "5C"}},
       {kNone, Char('5'), Char('C')}},
      {"alt+o then a late letter",
       {{milliseconds(0), "\x1bO"}, {milliseconds(51), "P"}},
       {kNone, Char('P')}},
      {"alt with half a character, then the rest late",
       {{milliseconds(0), "\x1b\xd0"}, {milliseconds(51), "\x96"}},
       {kNone, kNone}},
      {"esc esc, then late letters",
       {{milliseconds(0), "\x1b\x1b"}, {milliseconds(51), "[A"}},
       {kNone, Char('['), Char('A')}},
      {"each byte of alt+up in time",
       {{milliseconds(0), "\x1b"},
        {milliseconds(49), "\x1b"},
        {milliseconds(98), "["},
        {milliseconds(147), "A"}},
       {kNone}},
      {"two lone escs",
       {{milliseconds(0), "\x1b"}, {milliseconds(51), "\x1b"}},
       {Char(27), Char(27)}},
      // Strings wait 50 ms from their last byte, however long they are: an Alt+] typed alone
      // (or a reply torn by a pause) never swallows the keys after it.
      {"alt+] then a letter after a pause",
       {{milliseconds(0), "\x1b]"}, {milliseconds(51), "a"}},
       {kNone, Char('a')}},
      {"alt+] then a letter after a pause, then a letter",
       {{milliseconds(0), "x\x1b]"}, {milliseconds(51), "a"}, {milliseconds(52), "b"}},
       {Char('x'), kNone, Char('a'), Char('b')}},
      {"colour report torn by a pause",
       {{milliseconds(0), "a\x1b]11;rgb:00"}, {milliseconds(51), "00/0\x07z"}},
       {Char('a'), kNone, Char('0'), Char('0'), Char('/'), Char('0'), Char(7), Char('z')}},
      {"esc of st, then the backslash late",
       {{milliseconds(0), "\x1b]11;x\x1b"}, {milliseconds(51), "\\"}},
       {kNone, Char('\\')}},
      {"long string, each part in time",
       {{milliseconds(0), "\x1b]11;"},
        {milliseconds(49), "rgb:"},
        {milliseconds(98), "0/0/0"},
        {milliseconds(147), "\x07z"}},
       {Char('z')}},
      {"ss3 parameter, then a late final byte",
       {{milliseconds(0), "\x1bO2"}, {milliseconds(51), "P"}},
       {kNone, Char('P')}},
      {"half a character waits as long as it takes",
       {{milliseconds(0), "\xd0"}, {milliseconds(10000), "\x96"}},
       {Char(0x86)}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8KeyDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.bursts), c.keys);
  }
}

TEST(Utf8KeyDecoderTest, DeadlineAndExpireFollowTheLastByteOfTheSequence) {
  Utf8KeyDecoder decoder;
  EXPECT_FALSE(decoder.Deadline().has_value());
  EXPECT_TRUE(decoder.Feed(0x1b, kStart).empty());
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), kStart + milliseconds(50));
  EXPECT_TRUE(decoder.Feed('[', kStart + milliseconds(30)).empty());
  EXPECT_EQ(*decoder.Deadline(), kStart + milliseconds(80)) << "the wait starts again at each byte";
  EXPECT_TRUE(decoder.Expire(kStart + milliseconds(79)).empty());
  DecodedKeys keys = decoder.Expire(kStart + milliseconds(80));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], kNone);
  EXPECT_FALSE(decoder.Deadline().has_value());
  EXPECT_TRUE(decoder.Expire(kStart + milliseconds(500)).empty()) << "an expiry ends it once";

  // A string waits from its last byte; once it has ended, nothing waits.
  EXPECT_TRUE(decoder.Feed(0x1b, kStart).empty());
  EXPECT_TRUE(decoder.Feed(']', kStart).empty());
  EXPECT_TRUE(decoder.Feed('1', kStart + milliseconds(40)).empty());
  EXPECT_EQ(*decoder.Deadline(), kStart + milliseconds(90));
  EXPECT_TRUE(decoder.Feed(0x07, kStart + milliseconds(80)).empty());
  EXPECT_FALSE(decoder.Deadline().has_value());

  // Half a character has no deadline: only the next byte can end it.
  EXPECT_TRUE(decoder.Feed(0xd0, kStart).empty());
  EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(Utf8KeyDecoderTest, ResetForgetsTheUnfinishedKey) {
  const std::vector<std::string> unfinished = {"\x1b",        "\x1b[1;",      "\x1b\x1b",
                                               "\xd0",        "\x1b\xe2\x84", "\x1bO2",
                                               "\x1b]11;rgb", "\x1bPab\x1b"};
  for (const std::string& prefix : unfinished) {
    SCOPED_TRACE(testing::PrintToString(prefix));
    Utf8KeyDecoder decoder;
    for (char byte : prefix)
      EXPECT_TRUE(decoder.Feed(static_cast<std::uint8_t>(byte), kStart).empty());
    decoder.Reset();
    EXPECT_FALSE(decoder.Deadline().has_value());
    EXPECT_EQ(Decode(decoder, {{milliseconds(1), "a"}}), Keys{Char('a')});
  }
}

// A terminal that hands over characters rather than bytes (a web page's, say) feeds the parser
// code points: the same keys come out as from their UTF-8.
TEST(VtKeyParserTest, CodePointsGiveTheKeysTheirUtf8Gives) {
  struct CodePointCase {
    const char* name;
    std::u32string code_points;
    Keys keys;
  };
  const CodePointCase cases[] = {
      {"letters and enter", U"a\r", {Char('a'), Char(13)}},
      {"cyrillic", U"Мир", {Char(0x8C), Char(0xA8), Char(0xE0)}},
      {"delete is backspace", U"\x7f", {Char(8)}},
      {"a character code page 866 lacks", U"é€", {kNone, kNone}},
      {"a picture of a control position", U"☺", {kNone}},
      {"alt+cyrillic", U"\x1bЖ", {kNone}},
      {"an arrow", U"\x1b[A", {kNone}},
      {"a title with cyrillic", U"\x1b]lЗаголовок\x07Ж", {Char(0x86)}},
      {"lone esc", U"\x1b", {Char(27)}},
  };
  for (const CodePointCase& c : cases) {
    SCOPED_TRACE(c.name);
    VtKeyParser parser;
    Keys keys;
    for (char32_t code_point : c.code_points) {
      for (const KeyEvent& key : parser.Feed(code_point, kStart)) keys.push_back(key);
    }
    for (const KeyEvent& key : parser.Expire(kStart + milliseconds(50))) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
}

// A decoder in front tells of bytes that make no character, and of a character begun: alone it
// waits for its rest without a deadline; after an Esc it is Alt and a character, which a pause
// ends as a key without a character code, never as Esc.
TEST(VtKeyParserTest, InvalidAndIncompleteCharacters) {
  VtKeyParser parser;
  EXPECT_EQ(Listed(parser.FeedInvalid(kStart)), Keys{kNone});
  EXPECT_TRUE(parser.FeedIncomplete(kStart).empty());
  EXPECT_FALSE(parser.Deadline().has_value());
  EXPECT_EQ(Listed(parser.Feed(U'Ж', kStart + milliseconds(500))), Keys{Char(0x86)});

  EXPECT_TRUE(parser.Feed(0x1b, kStart).empty());
  EXPECT_TRUE(parser.FeedIncomplete(kStart + milliseconds(40)).empty());
  EXPECT_EQ(*parser.Deadline(), kStart + milliseconds(90)) << "each byte of it starts the wait";
  EXPECT_EQ(Listed(parser.Expire(kStart + milliseconds(90))), Keys{kNone});
}

}  // namespace
}  // namespace host
