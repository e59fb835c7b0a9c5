// Every key event a console can deliver, over whole ranges of keys, characters and shift
// states: each is a key of the line input's table or a key without a character, never anything
// else, and a character key is the very character the console typed.
#include "host/windows/key_translator.h"

#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"

namespace host {
namespace {

constexpr DWORD kStates[] = {
    0,
    SHIFT_PRESSED,
    LEFT_CTRL_PRESSED,
    RIGHT_CTRL_PRESSED | SHIFT_PRESSED,
    LEFT_ALT_PRESSED,
    RIGHT_ALT_PRESSED | SHIFT_PRESSED,
    LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED,
    ENHANCED_KEY | NUMLOCK_ON | CAPSLOCK_ON | SCROLLLOCK_ON,
    0xFFFFFFFFu,
};

KEY_EVENT_RECORD Event(WORD virtual_key, WCHAR character, DWORD state, bool down) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtual_key;
  key.uChar.UnicodeChar = character;
  key.dwControlKeyState = state;
  return key;
}

// What a key event may give: the editing keys by their virtual keys, Ctrl with a letter, a
// control character the console typed, or the code page 866 byte of the character typed.
std::string Check(const KEY_EVENT_RECORD& event, const std::optional<KeyEvent>& key) {
  if (!key) {
    if (event.bKeyDown) return "a key press gave nothing";
    return "";
  }
  if (!event.bKeyDown && event.wVirtualKeyCode != VK_MENU) return "a release gave a key";
  if (key->kind == KeyEvent::Kind::kNoCharacter)
    return key->code == 0 ? "" : "a code without a character";
  if (key->kind != KeyEvent::Kind::kCharacter) return "neither a character nor none";
  const bool control = (event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (event.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  if (event.bKeyDown && alt && !control) return "Alt with a key gave a character";
  const std::uint8_t code = key->code;
  if ((code == 13 && event.wVirtualKeyCode == VK_RETURN) ||
      (code == 8 && event.wVirtualKeyCode == VK_BACK) ||
      (code == 27 && event.wVirtualKeyCode == VK_ESCAPE)) {
    return "";
  }
  if (control && !alt && code >= 1 && code <= 26 && event.wVirtualKeyCode == 'A' + code - 1) {
    return "";
  }
  if (code < 0x20) return code == event.uChar.UnicodeChar ? "" : "a control code not typed";
  return PrintableCp866Byte(event.uChar.UnicodeChar) == code ? "" : "a byte of another character";
}

TEST(KeyTranslator, EveryCharacterInEveryShiftStateIsAKeyOfTheTableOrNone) {
  int checked = 0;
  for (DWORD state : kStates) {
    for (bool down : {true, false}) {
      for (std::uint32_t character = 0; character <= 0xFFFF; ++character) {
        for (WORD virtual_key : {WORD{0}, WORD{'A'}, WORD{VK_MENU}}) {
          const KEY_EVENT_RECORD event =
              Event(virtual_key, static_cast<WCHAR>(character), state, down);
          const std::string fault = Check(event, TranslateKey(event));
          ++checked;
          if (!fault.empty()) {
            FAIL() << fault << ": virtual key " << virtual_key << ", U+" << std::hex << character
                   << ", state " << state << (down ? ", down" : ", up");
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(KeyTranslator, EveryVirtualKeyInEveryShiftStateIsAKeyOfTheTableOrNone) {
  constexpr WCHAR kCharacters[] = {0,   1,    3,    8,      13,     27,    0x20,
                                   'a', 0x7F, 0xA0, 0x0416, 0x263A, 0xD800};
  for (DWORD state : kStates) {
    for (bool down : {true, false}) {
      for (WORD virtual_key = 0; virtual_key < 256; ++virtual_key) {
        for (WCHAR character : kCharacters) {
          const KEY_EVENT_RECORD event = Event(virtual_key, character, state, down);
          const std::string fault = Check(event, TranslateKey(event));
          if (!fault.empty()) {
            FAIL() << fault << ": virtual key " << virtual_key << ", U+" << std::hex
                   << static_cast<unsigned>(character) << ", state " << state
                   << (down ? ", down" : ", up");
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace host
