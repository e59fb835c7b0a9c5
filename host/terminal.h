// Terminal: the keyboard and the screen of the console, as the layers above see them. The POSIX
// implementation drives the controlling terminal in raw mode; tests use a scripted fake. Output
// arrives already encoded for the terminal; keys leave already decoded to code page 866.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/glyph_table.h"

namespace host {

struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

// What one wait for a key can bring.
struct KeyEvent {
  enum class Kind : std::uint8_t {
    kCharacter,    // a key with a character code: `code` holds it (code page 866, Enter is 13,
                   // Backspace 8, Esc 27)
    kNoCharacter,  // arrows, function keys, Alt combinations, characters code page 866 lacks
    kBreak,        // Ctrl-Break: the interrupt key or SIGINT
    kHangUp,       // the console input has ended; nothing more will come
    kRedraw,       // the program was stopped and resumed: the screen must be drawn again
  };
  Kind kind = Kind::kNoCharacter;
  std::uint8_t code = 0;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The size found at start; it never changes during the run.
  [[nodiscard]] virtual ScreenSize Size() const = 0;

  // How each code page 866 byte is drawn in the terminal's character set.
  [[nodiscard]] virtual const GlyphTable& Glyphs() const = 0;

  // Hands one burst of output to the terminal in a single write(2), finished across short
  // writes and EINTR. False when the terminal is gone (hung up).
  [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;

  // Waits for the next key. Never returns kHangUp once and then a key.
  [[nodiscard]] virtual KeyEvent ReadKey() = 0;

  // Tests the break flag and clears it.
  [[nodiscard]] virtual bool TakeBreak() = 0;

  // Drops every key typed but not yet read (the break stop does this).
  virtual void DiscardPendingKeys() = 0;
};

}  // namespace host
