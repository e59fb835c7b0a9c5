// The code page 866 table's data against the system's own converter.
#include "text/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

namespace text {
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

TEST(Cp866Test, PrintableBytesAreWhatIconvSaysCp866Is) {
  iconv_t converter = iconv_open("UTF-32LE", "CP866");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the system has no CP866 converter";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    EXPECT_EQ(static_cast<std::uint32_t>(text::kCp866Glyphs[byte]),
              static_cast<std::uint32_t>(IconvCp866(converter, static_cast<std::uint8_t>(byte))));
  }
  iconv_close(converter);
}

}  // namespace
}  // namespace text
