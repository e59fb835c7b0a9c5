// VtRenderer: turns what the screen model did during a hand-over into the bytes that do the
// same on a VT terminal, so that the terminal's cursor always stands on the model's cursor. It
// only appends to a caller's buffer; the terminal hands that buffer over in one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/screen_changes.h"
#include "host/vt/glyph_table.h"

namespace host {

class VtRenderer {
 public:
  explicit VtRenderer(const GlyphTable& glyphs) : glyphs_(&glyphs) {}

  // Gives the whole window back as the scroll region without moving the cursor.
  static constexpr std::string_view kScrollRegionReset =
      "\x1b"
      "7"
      "\x1b[r"
      "\x1b"
      "8";

  // Where the window has more rows than the model, every erase of the display sets a scroll
  // region of the model's rows, so that the terminal scrolls them alone, as the model does.
  void KeepScrollRegion(int window_rows, int model_rows);
  [[nodiscard]] bool KeepsScrollRegion() const { return region_rows_ > 0; }

  // Appends the bytes of `changes`: the glyph of a drawn cell (control positions included), CR,
  // LF or BS for the moves, and home and erase for a clear.
  void Render(std::span<const ScreenChange> changes, std::string& out) const;

  // The most bytes Redraw appends for a screen of this size in this character set.
  [[nodiscard]] std::size_t LargestRedraw(int columns, int rows) const;

  // Appends a full drawing of `image`: erase, every row's text, then the cursor.
  void Redraw(const ScreenImage& image, std::string& out) const;

 private:
  void AppendGlyph(std::uint8_t byte, std::string& out) const;
  // The scroll region where it is kept, home, and the erase of the display.
  void AppendErase(std::string& out) const;

  const GlyphTable* glyphs_;
  int region_rows_ = 0;
};

}  // namespace host
