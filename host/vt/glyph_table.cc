#include "host/vt/glyph_table.h"

#include <cstddef>

#include "host/cp866.h"
#include "host/vt/utf8.h"

namespace host {

GlyphTable GlyphTable::Utf8() {
  std::array<std::string, 256> glyphs;
  for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
    std::array<char, 4> room{};
    glyphs[byte].assign(room.data(), EncodeUtf8(kCp866Glyphs[byte], room));
  }
  return GlyphTable(std::move(glyphs));
}

}  // namespace host
