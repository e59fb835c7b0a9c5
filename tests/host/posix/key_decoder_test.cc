// The key decoder: one table of byte sequences and the keys they must give, each replayed at
// every split point with gaps that must not matter, then the cases where the time between the
// bytes decides.
#include "host/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace host {

void PrintTo(const KeyEvent& key, std::ostream* out) {
  switch (key.kind) {
    case KeyEvent::Kind::kCharacter:
      *out << "Character(" << int{key.code} << ")";
      return;
    case KeyEvent::Kind::kNoCharacter:
      *out << "NoCharacter";
      return;
    case KeyEvent::Kind::kBreak:
      *out << "Break";
      return;
    case KeyEvent::Kind::kHangUp:
      *out << "HangUp";
      return;
    case KeyEvent::Kind::kRedraw:
      *out << "Redraw";
      return;
  }
}

namespace {

using std::chrono::milliseconds;
using Keys = std::vector<KeyEvent>;

constexpr KeyEvent Char(int code) {
  return {KeyEvent::Kind::kCharacter, static_cast<std::uint8_t>(code)};
}
constexpr KeyEvent kNone{KeyEvent::Kind::kNoCharacter, 0};

const Instant kStart = Instant{} + std::chrono::hours(1);

// Bytes that arrive together, `at` after the start.
struct Burst {
  milliseconds at;
  std::string bytes;
};

// Feeds the bursts, then lets any wait left at the end run out.
Keys Decode(KeyDecoder& decoder, const std::vector<Burst>& bursts) {
  Keys keys;
  Instant last = kStart;
  for (const Burst& burst : bursts) {
    last = kStart + burst.at;
    for (char byte : burst.bytes) {
      for (const KeyEvent& key : decoder.Feed(static_cast<std::uint8_t>(byte), last)) {
        keys.push_back(key);
      }
    }
  }
  for (const KeyEvent& key : decoder.Expire(last + std::chrono::seconds(10))) keys.push_back(key);
  EXPECT_FALSE(decoder.Deadline().has_value()) << "a wait outlived its expiry";
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
};

// Replays `c` whole, split in two at every point with gaps of 0 and 49 ms, and byte by byte
// with 49 ms between the bytes: none of these may change the keys.
void ExpectAtEverySplit(const char* codeset, const Case& c) {
  SCOPED_TRACE(c.name);
  {
    KeyDecoder decoder(codeset);
    EXPECT_EQ(Decode(decoder, {{milliseconds(0), c.bytes}}), c.keys) << "in one read";
  }
  for (std::size_t split = 1; split < c.bytes.size(); ++split) {
    for (milliseconds gap : {milliseconds(0), milliseconds(49)}) {
      KeyDecoder decoder(codeset);
      EXPECT_EQ(Decode(decoder,
                       {{milliseconds(0), c.bytes.substr(0, split)}, {gap, c.bytes.substr(split)}}),
                c.keys)
          << "split after byte " << split << ", gap " << gap.count() << " ms";
    }
  }
  std::vector<Burst> bytewise;
  for (std::size_t i = 0; i < c.bytes.size(); ++i) {
    bytewise.push_back({milliseconds(49 * static_cast<int>(i)), c.bytes.substr(i, 1)});
  }
  KeyDecoder decoder(codeset);
  EXPECT_EQ(Decode(decoder, bytewise), c.keys) << "byte by byte, 49 ms apart";
}

TEST(KeyDecoderTest, Utf8BytesGiveTheirKeysHoweverTheyAreSplit) {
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
  for (const Case& c : cases) ExpectAtEverySplit("UTF-8", c);
}

// A modified F1 sent over SS3 (ESC O 2 P) left a stray P in the line, and a colour report or a
// terminal's reply to a query typed its whole text into it. Now SS3 takes parameters as CSI
// does, and a string from ESC ], ESC P, ESC X, ESC ^ or ESC _ up to BEL or ST gives nothing; a
// string cut short gives one key without a character code, as any unfinished sequence does.
TEST(KeyDecoderTest, SequencesATerminalSendsLeaveNothingBetweenTypedLetters) {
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
  for (const Case& c : cases) ExpectAtEverySplit("UTF-8", c);

  const Case koi8r[] = {
      {"title in koi8-r", "\x1b]l\xf6\xc1\x1b\\\xc1", {Char(0xA0)}},
      {"modified f1", "\x1bO2P\xc1", {kNone, Char(0xA0)}},
  };
  for (const Case& c : koi8r) ExpectAtEverySplit("KOI8-R", c);
}

TEST(KeyDecoderTest, OtherCharacterSetsDecodeThroughIconv) {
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
  for (const Case& c : koi8r) ExpectAtEverySplit("KOI8-R", c);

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
  for (const Case& c : euc_kr) ExpectAtEverySplit("EUC-KR", c);
}

// Where the pause between bytes decides: a byte 50 ms or more after an escape sequence's last
// byte no longer belongs to it.
TEST(KeyDecoderTest, PausesOfFiftyMillisecondsEndEscapeSequences) {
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
    KeyDecoder decoder("UTF-8");
    EXPECT_EQ(Decode(decoder, c.bursts), c.keys);
  }
}

TEST(KeyDecoderTest, DeadlineAndExpireFollowTheLastByteOfTheSequence) {
  KeyDecoder decoder;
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

TEST(KeyDecoderTest, ResetForgetsTheUnfinishedKey) {
  const std::vector<std::string> unfinished = {"\x1b",        "\x1b[1;",      "\x1b\x1b",
                                               "\xd0",        "\x1b\xe2\x84", "\x1bO2",
                                               "\x1b]11;rgb", "\x1bPab\x1b"};
  for (const std::string& prefix : unfinished) {
    SCOPED_TRACE(testing::PrintToString(prefix));
    KeyDecoder decoder;
    for (char byte : prefix)
      EXPECT_TRUE(decoder.Feed(static_cast<std::uint8_t>(byte), kStart).empty());
    decoder.Reset();
    EXPECT_FALSE(decoder.Deadline().has_value());
    EXPECT_EQ(Decode(decoder, {{milliseconds(1), "a"}}), Keys{Char('a')});
  }
}

}  // namespace
}  // namespace host
