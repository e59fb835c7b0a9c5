#include "host/windows/key_translator.h"

#include <algorithm>

#include "text/cp866.h"

namespace host {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscape = 27;

constexpr KeyEvent kNoCharacterKey{KeyEvent::Kind::kNoCharacter, 0};

KeyEvent CharacterKey(std::uint8_t code) { return {KeyEvent::Kind::kCharacter, code}; }

// The key for a character the console typed: a control code as itself, a printable character
// as its code page 866 byte.
KeyEvent KeyForCharacter(WCHAR character) {
  if (character == 0) return kNoCharacterKey;
  if (character < 0x20) return CharacterKey(static_cast<std::uint8_t>(character));
  if (const std::optional<std::uint8_t> byte = text::PrintableCp866Byte(character)) {
    return CharacterKey(*byte);
  }
  return kNoCharacterKey;
}

}  // namespace

std::optional<KeyEvent> TranslateKey(const KEY_EVENT_RECORD& key) {
  const WCHAR character = key.uChar.UnicodeChar;
  if (!key.bKeyDown) {
    // Alt held while digits are typed on the keypad: the character comes with Alt's release.
    if (key.wVirtualKeyCode == VK_MENU && character != 0) return KeyForCharacter(character);
    return std::nullopt;
  }
  const DWORD state = key.dwControlKeyState;
  const bool control = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const WORD virtual_key = key.wVirtualKeyCode;

  if (alt && !control) return kNoCharacterKey;
  // Ctrl-Break's own key event: the break itself comes through the control handler.
  if (virtual_key == VK_CANCEL) return kNoCharacterKey;
  if (virtual_key == VK_RETURN) return CharacterKey(kEnter);
  if (virtual_key == VK_BACK) return CharacterKey(kBackspace);
  if (virtual_key == VK_ESCAPE) return CharacterKey(kEscape);
  if (control && !alt && virtual_key >= 'A' && virtual_key <= 'Z') {
    return CharacterKey(static_cast<std::uint8_t>(virtual_key - 'A' + 1));
  }
  // Ctrl with Alt is how the console reports AltGr: the character it types counts, but not a
  // control code, which AltGr never types.
  if (control && alt && character < 0x20) return kNoCharacterKey;
  return KeyForCharacter(character);
}

WORD PressesOf(const KEY_EVENT_RECORD& key) { return std::max<WORD>(key.wRepeatCount, 1); }

}  // namespace host
