// VtRenderer: turns what the screen model did during a hand-over into the bytes that do the
// same on a VT terminal, so that the terminal's cursor always stands on the model's cursor. It
// only appends to a caller's buffer; the terminal hands that buffer over in one write.
#pragma once

#include <string>

#include "host/posix/glyph_table.h"
#include "host/screen_changes.h"

namespace host {

class VtRenderer {
 public:
  explicit VtRenderer(const GlyphTable& glyphs) : glyphs_(&glyphs) {}

  // Appends the bytes of `changes`: the glyph of a drawn cell (control positions included), CR,
  // LF or BS for the moves, and home and erase for a clear.
  void Render(std::span<const ScreenChange> changes, std::string& out) const;

  // Appends a full drawing of `image`: erase, every row's text, then the cursor.
  void Redraw(const ScreenImage& image, std::string& out) const;

 private:
  void AppendGlyph(std::uint8_t byte, std::string& out) const;

  const GlyphTable* glyphs_;
};

}  // namespace host
