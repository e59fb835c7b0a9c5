// Keys printed by name, kind and code, when a test's expectation about them fails.
#pragma once

#include <ostream>

#include "host/terminal.h"

namespace host {

inline void PrintTo(const KeyEvent& key, std::ostream* out) {
  switch (key.kind) {
    case KeyEvent::Kind::kCharacter:
      *out << "Character(" << int{key.code} << ")";
      return;
    case KeyEvent::Kind::kNoCharacter:
      *out << "NoCharacter";
      return;
    case KeyEvent::Kind::kBreak:
      *out << "Break";
      return;
    case KeyEvent::Kind::kHangUp:
      *out << "HangUp";
      return;
    case KeyEvent::Kind::kRedraw:
      *out << "Redraw";
      return;
  }
}

}  // namespace host
