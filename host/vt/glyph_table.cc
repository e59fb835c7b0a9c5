/*
 * Builds the UTF-8 glyph table by encoding each byte's entry in the glyph list.
 */
#include "host/vt/glyph_table.h"

#include <cstddef>

#include "text/cp866.h"
#include "text/utf8.h"

namespace host {

GlyphTable GlyphTable::Utf8() {
  GlyphTable table;
  for (std::size_t byte = 0; byte < table.glyphs_.size(); ++byte) {
    std::array<char, 4> room{};
    // Arguments are evaluated first, so room is filled before assign copies from it.
    table.glyphs_[byte].assign(room.data(), text::EncodeUtf8(text::kCp866Glyphs[byte], room));
  }
  return table;
}

}  // namespace host
