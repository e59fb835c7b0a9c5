// Every text the program shows, as code page 866 bytes.
#pragma once

#include "app/cp866_text.h"

namespace app::messages {

// Fixes the dialogue's wording at compile time; the caller's choice of WriteLine or WriteText, not
// the text itself, decides whether a line end follows. The banner entries pair by index with
// sites::kBannerLines, so adding one needs a new site too, and the digits 1 to 4 must match the
// cases of RunMenu's switch.
inline constexpr text::ShortText kBanner[] = {
    Cp866(u8"Демонстрация криптоалгоритма шифр Виженера"),
    Cp866(u8"Программа вполне рабочая, но ввиду того что"),
    Cp866(u8"шифр Виженера очень слаб, пользоваться ей не рекомендуется"),
    Cp866(u8"1 - генерация ключей"),
    Cp866(u8"2 - шифрование"),
    Cp866(u8"3 - дешифрование"),
    Cp866(u8"4 - выход"),
};
// Written without a line end, so the answer is typed right after the trailing blank.
inline constexpr text::ShortText kMenuPrompt = Cp866(u8"Выберите режим работы: ");
inline constexpr text::ShortText kClosing = Cp866(u8"Работа закончена. Нажмите любую Enter");

// Key generation.
inline constexpr text::ShortText kKeyIntroduction =
    Cp866(u8"Каких-либо ограничений на ключ не налагается, поэтому");
inline constexpr text::ShortText kKeyPrompt = Cp866(u8"просто введите строку латинскими буквами: ");
inline constexpr text::ShortText kKeyLabel = Cp866(u8"Ваш ключ: ");
// The file name is spelled out here, so a change to KeyFileName must be repeated in this text.
inline constexpr text::ShortText kKeyStored = Cp866(u8"Ключ записан в файл v_key.txt");

// Encryption and decryption.
inline constexpr text::ShortText kKeyFileMissing = Cp866(u8"Файл v_key.txt с ключем не найден");
inline constexpr text::ShortText kKeyLoaded = Cp866(u8"Ключ из файла v_key.txt загружен");
inline constexpr text::ShortText kPlaintextPrompt =
    Cp866(u8"Введите исходный текст, допустимы только латинские буквы: ");
inline constexpr text::ShortText kEncrypted = Cp866(u8"Шифрование выполнено. Шифротекст:");
inline constexpr text::ShortText kCiphertextStored =
    Cp866(u8"Шифротекст записан в файл v_cipher.txt");
// DecryptText shows this after any failed open, not only when the file is absent.
inline constexpr text::ShortText kCiphertextFileMissing =
    Cp866(u8"Файл v_cipher.txt с шифротестом не найден");
inline constexpr text::ShortText kCiphertextLoaded =
    Cp866(u8"Шифротекст из файла v_cipher.txt загружен");
inline constexpr text::ShortText kDecrypted = Cp866(u8"Дешифрование выполнено. Исходный текст:");

}  // namespace app::messages
