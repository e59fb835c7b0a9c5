// The glyph table: its data against the system's own converter, the pictures at the control
// positions, and the tables built for other character sets.
#include "host/cp866.h"
#include "host/posix/glyph_table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {
namespace {

// The code point iconv gives for one code page 866 byte, or U+FFFFFFFF when it gives none.
char32_t IconvCp866(iconv_t converter, std::uint8_t byte) {
  char input = static_cast<char>(byte);
  unsigned char output[4] = {};
  char* in = &input;
  std::size_t in_left = 1;
  char* out = reinterpret_cast<char*>(output);
  std::size_t out_left = sizeof output;
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    return 0xFFFFFFFF;
  }
  return static_cast<char32_t>(output[0] | (output[1] << 8) | (output[2] << 16) |
                               (output[3] << 24));
}

TEST(GlyphTableTest, PrintableBytesAreWhatIconvSaysCp866Is) {
  iconv_t converter = iconv_open("UTF-32LE", "CP866");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the system has no CP866 converter";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    EXPECT_EQ(static_cast<std::uint32_t>(kCp866Glyphs[byte]),
              static_cast<std::uint32_t>(IconvCp866(converter, static_cast<std::uint8_t>(byte))));
  }
  iconv_close(converter);
}

TEST(GlyphTableTest, ControlPositionsDrawTheirPictures) {
  const GlyphTable table = GlyphTable::Utf8();
  std::string pictures;
  for (int byte = 0x01; byte <= 0x1F; ++byte) pictures += table[static_cast<std::uint8_t>(byte)];
  EXPECT_EQ(pictures, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(table[0x7F], "⌂");
  EXPECT_EQ(table[0x00], " ");
}

// The table's own UTF-8 encoder against iconv's, for every byte.
TEST(GlyphTableTest, Utf8TableIsTheUtf8OfEveryGlyph) {
  const GlyphTable table = GlyphTable::Utf8();
  iconv_t converter = iconv_open("UTF-8", "UTF-32LE");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    char32_t code_point = kCp866Glyphs[byte];
    char input[4] = {static_cast<char>(code_point & 0xFF),
                     static_cast<char>(code_point >> 8 & 0xFF),
                     static_cast<char>(code_point >> 16 & 0xFF), 0};
    char output[8];
    char* in = input;
    std::size_t in_left = sizeof input;
    char* out = output;
    std::size_t out_left = sizeof output;
    ASSERT_NE(iconv(converter, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(table[static_cast<std::uint8_t>(byte)],
              std::string(output, static_cast<std::size_t>(out - output)));
  }
  iconv_close(converter);
  EXPECT_EQ(table[0x80], "А");
  EXPECT_EQ(table[0xEF], "я");
  EXPECT_EQ(table[0xFF], "\xC2\xA0");
}

TEST(GlyphTableTest, AsciiAndUtf8LocalesGetTheUtf8Table) {
  const GlyphTable utf8 = GlyphTable::Utf8();
  for (const char* codeset : {"", "ANSI_X3.4-1968", "ASCII", "UTF-8", "utf8", "utf-8"}) {
    SCOPED_TRACE(codeset);
    EXPECT_TRUE(CountsAsUtf8(codeset));
    const GlyphTable table = GlyphTable::ForCodeset(codeset);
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
TEST(GlyphTableTest, Koi8rTableHasKoi8rBytesAndQuestionMarksForWhatItLacks) {
  const GlyphTable table = GlyphTable::ForCodeset("KOI8-R");
  struct Case {
    std::uint8_t cp866;
    const char* koi8r;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.cp866});
    EXPECT_EQ(table[c.cp866], c.koi8r);
  }
}

TEST(GlyphTableTest, UnknownCharacterSetKeepsAsciiAndShowsQuestionMarks) {
  const GlyphTable table = GlyphTable::ForCodeset("NO-SUCH-CHARACTER-SET");
  EXPECT_EQ(table['A'], "A");
  EXPECT_EQ(table[' '], " ");
  EXPECT_EQ(table[0x80], "?");
  EXPECT_EQ(table[0x01], "?");
}

}  // namespace
}  // namespace host
