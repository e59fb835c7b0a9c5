// GlyphTable: for each of the 256 code page 866 bytes, the bytes that draw its glyph of the PC
// character set in the terminal's character set ('?' where that set lacks it). Control positions
// 0x01-0x1F and 0x7F draw their own pictures (a smiling face, arrows, a house), never controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Whether the character set named by nl_langinfo(CODESET) is handled as UTF-8: UTF-8 itself,
// and the plain ASCII of the C and POSIX locales (empty, "ANSI_X3.4-1968", "ASCII"), whose
// terminals are UTF-8 in practice.
[[nodiscard]] bool CountsAsUtf8(std::string_view codeset);

class GlyphTable {
 public:
  // The table for a UTF-8 terminal.
  static GlyphTable Utf8();
  // The table for the character set named by nl_langinfo(CODESET). Empty, "ANSI_X3.4-1968" and
  // "ASCII" count as UTF-8; any other set goes through iconv, one glyph at a time.
  static GlyphTable ForCodeset(std::string_view codeset);

  [[nodiscard]] std::string_view operator[](std::uint8_t byte) const { return glyphs_[byte]; }

 private:
  std::array<std::string, 256> glyphs_;
};

}  // namespace host
