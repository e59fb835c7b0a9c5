// The console's key events: a table of events and the keys they must give, then every key event
// a console can deliver, over whole ranges of keys, characters and shift states: each is a key
// of the line input's table or a key without a character, never anything else, and a character
// key is the very character the console typed.
#include "host/windows/key_translator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/key_event_printer.h"
#include "text/cp866.h"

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

constexpr KeyEvent Char(int code) {
  return {KeyEvent::Kind::kCharacter, static_cast<std::uint8_t>(code)};
}
constexpr KeyEvent kNone{KeyEvent::Kind::kNoCharacter, 0};

// The keys people type, as the console reports them, and what each must give: a translator
// that loses characters, or turns keys into keys without one, fails a row.
TEST(WindowsKeyTranslatorTest, KeyEventsGiveTheKeysOfTheLineInput) {
  struct Case {
    const char* name;
    KEY_EVENT_RECORD event;
    std::optional<KeyEvent> key;
    WORD presses;
  };
  const auto down = [](WORD virtual_key, WCHAR character, DWORD state = 0, WORD repeat = 1) {
    KEY_EVENT_RECORD key = Event(virtual_key, character, state, true);
    key.wRepeatCount = repeat;
    return key;
  };
  const auto up = [](WORD virtual_key, WCHAR character, DWORD state = 0) {
    return Event(virtual_key, character, state, false);
  };
  const Case cases[] = {
      // The editing keys, by their virtual keys whatever character comes with them.
      {"enter", down(VK_RETURN, L'\r'), Char(13), 1},
      {"ctrl-enter, a line feed as its character", down(VK_RETURN, L'\n', LEFT_CTRL_PRESSED),
       Char(13), 1},
      {"backspace", down(VK_BACK, 8), Char(8), 1},
      {"ctrl-backspace, a delete as its character", down(VK_BACK, 0x7F, LEFT_CTRL_PRESSED), Char(8),
       1},
      {"esc", down(VK_ESCAPE, 27), Char(27), 1},
      {"tab", down(VK_TAB, L'\t'), Char(9), 1},

      // Ctrl with a letter: its control code, whatever the layout typed.
      {"ctrl-a", down('A', 1, LEFT_CTRL_PRESSED), Char(1), 1},
      {"ctrl-c is code 3, an ignored key", down('C', 3, LEFT_CTRL_PRESSED), Char(3), 1},
      {"ctrl-d", down('D', 4, RIGHT_CTRL_PRESSED), Char(4), 1},
      {"ctrl-f on a layout that types nothing", down('F', 0, LEFT_CTRL_PRESSED), Char(6), 1},
      {"ctrl-s", down('S', 19, LEFT_CTRL_PRESSED | SHIFT_PRESSED), Char(19), 1},
      {"ctrl-z", down('Z', 26, LEFT_CTRL_PRESSED), Char(26), 1},
      {"ctrl-break's own key event", down(VK_CANCEL, 3, LEFT_CTRL_PRESSED), kNone, 1},
      // Ctrl with another key that types a control character: that code, ignored like the rest.
      {"ctrl-\\ is code 28, an ignored key", down(VK_OEM_5, 0x1C, LEFT_CTRL_PRESSED), Char(28), 1},
      // Ctrl with Alt is AltGr: a letter with it types no control code, so Ctrl+Alt+A is no
      // Ctrl-A.
      {"ctrl+alt+a, reported with its control character",
       down('A', 1, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED), kNone, 1},
      {"ctrl+altgr+h, reported with a backspace character",
       down('H', 8, RIGHT_CTRL_PRESSED | RIGHT_ALT_PRESSED), kNone, 1},

      // Characters: their code page 866 bytes.
      {"small letter", down('A', L'a'), Char('a'), 1},
      {"capital letter", down('A', L'A', SHIFT_PRESSED), Char('A'), 1},
      {"digit", down('4', L'4'), Char('4'), 1},
      {"blank", down(VK_SPACE, L' '), Char(' '), 1},
      {"capital zhe", down(VK_OEM_1, 0x0416, SHIFT_PRESSED), Char(0x86), 1},
      {"small ya", down('Z', 0x044F), Char(0xEF), 1},
      {"numero sign", down('3', 0x2116, SHIFT_PRESSED), Char(0xFC), 1},
      {"altgr types a character", down('Q', L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), Char('@'),
       1},
      {"a character typed with alt on the keypad, at alt's release", up(VK_MENU, 0x0416),
       Char(0x86), 1},

      // Characters code page 866 lacks, or has only as pictures of control positions.
      {"e acute", down('E', 0x00E9), kNone, 1},
      {"euro sign", down('E', 0x20AC, LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), kNone, 1},
      {"smiling face", down(VK_OEM_7, 0x263A), kNone, 1},

      // Keys that type no character.
      {"alt+a", down('A', L'a', LEFT_ALT_PRESSED), kNone, 1},
      {"alt+enter", down(VK_RETURN, L'\r', RIGHT_ALT_PRESSED), kNone, 1},
      {"up arrow", down(VK_UP, 0, ENHANCED_KEY), kNone, 1},
      {"left arrow", down(VK_LEFT, 0, ENHANCED_KEY | NUMLOCK_ON), kNone, 1},
      {"f1", down(VK_F1, 0), kNone, 1},
      {"f12 with shift", down(VK_F12, 0, SHIFT_PRESSED), kNone, 1},
      {"delete", down(VK_DELETE, 0, ENHANCED_KEY), kNone, 1},
      {"shift alone", down(VK_SHIFT, 0, SHIFT_PRESSED), kNone, 1},

      // Releases give nothing.
      {"a letter released", up('A', L'a'), std::nullopt, 1},
      {"enter released", up(VK_RETURN, L'\r'), std::nullopt, 1},
      {"alt released alone", up(VK_MENU, 0), std::nullopt, 1},

      // A held key: one event for several presses, and at least one.
      {"a letter held", down('A', L'a', 0, 3), Char('a'), 3},
      {"backspace held", down(VK_BACK, 8, 0, 5), Char(8), 5},
      {"a repeat count of 0", down('B', L'b', 0, 0), Char('b'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TranslateKey(c.event), c.key);
    if (c.key) {
      EXPECT_EQ(PressesOf(c.event), c.presses);
    }
  }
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
  return text::PrintableCp866Byte(event.uChar.UnicodeChar) == code ? ""
                                                                   : "a byte of another character";
}

TEST(WindowsKeyTranslatorTest, EveryCharacterInEveryShiftStateIsAKeyOfTheTableOrNone) {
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

TEST(WindowsKeyTranslatorTest, EveryVirtualKeyInEveryShiftStateIsAKeyOfTheTableOrNone) {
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
