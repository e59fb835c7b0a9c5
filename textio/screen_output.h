// ScreenOutput: the renderer that keeps the terminal showing what the screen model holds. Every
// byte goes to the model and, at the same time, becomes the terminal bytes that have the same
// effect there, so the terminal's cursor always stands on the model's cursor. It only appends to
// a caller's buffer; the console hands that buffer to the terminal in one write.
#pragma once

#include <cstdint>
#include <string>

#include "host/glyph_table.h"
#include "textio/screen.h"

namespace textio {

class ScreenOutput {
 public:
  explicit ScreenOutput(const host::GlyphTable& glyphs) : glyphs_(&glyphs) {}

  // Applies `byte` to `screen` and appends to `out` what does the same on the terminal: the
  // glyph of a drawn byte (control positions included), and CR, LF or BS for the three moves.
  void Put(Screen& screen, std::uint8_t byte, std::string& out) const;

  // Clears `screen` and appends the terminal's home and erase-display sequences.
  void Clear(Screen& screen, std::string& out) const;

  // Appends a full drawing of `screen`: erase, every row's text, then the cursor. Used when the
  // terminal's contents are lost (the program was stopped and the shell wrote over them).
  void Redraw(const Screen& screen, std::string& out) const;

 private:
  void AppendGlyph(std::uint8_t byte, std::string& out) const;

  const host::GlyphTable* glyphs_;
};

}  // namespace textio
