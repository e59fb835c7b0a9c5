// The glyph table of a UTF-8 terminal: the pictures at the control positions, and every glyph's
// UTF-8 against the system's own converter.
#include "host/vt/glyph_table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "text/cp866.h"

namespace host {
namespace {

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
    char32_t code_point = text::kCp866Glyphs[byte];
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

}  // namespace
}  // namespace host
