// GlyphTable: for each of the 256 code page 866 bytes, the bytes that draw its glyph of the PC
// character set on a VT terminal, in the terminal's character set. Control positions 0x01-0x1F
// and 0x7F draw their own pictures (a smiling face, arrows, a house), never controls. The table
// for a UTF-8 terminal is here; a platform whose terminals use other sets builds theirs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace host {

class GlyphTable {
 public:
  // Every glyph empty, which the renderer draws as a blank or '?'.
  GlyphTable() = default;
  // The bytes of each code page 866 byte's glyph, indexed by that byte.
  explicit GlyphTable(std::array<std::string, 256> glyphs) : glyphs_(std::move(glyphs)) {}

  // The table for a UTF-8 terminal: every glyph in UTF-8.
  static GlyphTable Utf8();

  [[nodiscard]] std::string_view operator[](std::uint8_t byte) const { return glyphs_[byte]; }

 private:
  std::array<std::string, 256> glyphs_;
};

}  // namespace host
