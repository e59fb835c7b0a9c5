// Terminal: the keyboard and the screen of the console, as the layers above see them. Each
// platform drives its own console behind it (a VT terminal in raw mode, a console's cells);
// tests use a scripted fake. The screen is given what the program's screen model did, never
// bytes of one kind of terminal; keys leave already decoded to code page 866.
#pragma once

#include <cstdint>

#include "host/screen_changes.h"

namespace host {

struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

// The largest screen the program keeps a model of, wider and taller than real screens get: a
// console that reports more is taken as this large, and the program uses its top left part.
inline constexpr ScreenSize kLargestScreen{2048, 1024};

// What one wait for a key can bring.
struct KeyEvent {
  enum class Kind : std::uint8_t {
    kCharacter,    // a key with a character code: `code` holds it (code page 866, Enter is 13,
                   // Backspace 8, Esc 27)
    kNoCharacter,  // arrows, function keys, Alt combinations, characters code page 866 lacks
    kBreak,        // Ctrl-Break: the break key or an interrupt from outside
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

  // The attribute every cell is drawn in: the light grey on black of the PC screen where the
  // console has colours of its own, otherwise what the console showed at start.
  [[nodiscard]] virtual std::uint8_t TextAttribute() const = 0;

  // Shows one hand-over in a single burst to the console, so that afterwards the console shows
  // what the model holds and its cursor stands on the model's. False when the console is gone
  // (hung up).
  [[nodiscard]] virtual bool Show(const ScreenUpdate& update) = 0;

  // Draws the whole model again, for a console whose contents were lost (the program was
  // stopped and the shell wrote over them). False when the console is gone.
  [[nodiscard]] virtual bool Redraw(const ScreenImage& image) = 0;

  // Waits for the next key. Never returns kHangUp once and then a key.
  [[nodiscard]] virtual KeyEvent ReadKey() = 0;

  // Tests the break flag and clears it.
  [[nodiscard]] virtual bool TakeBreak() = 0;

  // Drops every key typed but not yet read (the break stop does this).
  virtual void DiscardPendingKeys() = 0;
};

}  // namespace host
