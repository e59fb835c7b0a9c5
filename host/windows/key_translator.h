// The keys of the line input from the console's key events. The console tells keys apart
// itself (a virtual key, the character it types, the shift keys held), so each event is decoded
// on its own, with no wait and no state.
#pragma once

#include <windows.h>

#include <optional>

#include "host/terminal.h"

namespace host {

// The key that one key event gives, or nothing for an event that is no key press (a key
// released). Enter, Backspace and Esc go by their virtual keys, whatever character the
// console attached; Ctrl with a letter gives its control code (Ctrl-A 1 ... Ctrl-Z 26) whatever
// the keyboard layout; Ctrl with Alt (AltGr) gives the character it types. Alt with a key but
// without Ctrl, Ctrl-Break's key (the break comes through the control handler), and keys that
// type no character or one code page 866 lacks, give kNoCharacter.
// Releasing Alt after a number typed on the keypad gives the character so entered. How many
// times the key counts is PressesOf's to say.
[[nodiscard]] std::optional<KeyEvent> TranslateKey(const KEY_EVENT_RECORD& key);

// How many presses of its key an event that gives one stands for: its repeat count, and at
// least one, which a console may leave at 0.
[[nodiscard]] WORD PressesOf(const KEY_EVENT_RECORD& key);

}  // namespace host
