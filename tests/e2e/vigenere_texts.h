// The texts the real program shows, written out here as a person reads them off the screen,
// independently of the program's own tables, so that a wrong byte in either shows up as a
// difference on the screen. Portable: the end-to-end tests read them off a terminal emulator's
// screen on POSIX and off the console's cells on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e::vigenere {

inline const std::vector<std::string> kBanner = {
    "Демонстрация криптоалгоритма шифр Виженера",
    "Программа вполне рабочая, но ввиду того что",
    "шифр Виженера очень слаб, пользоваться ей не рекомендуется",
    "1 - генерация ключей",
    "2 - шифрование",
    "3 - дешифрование",
    "4 - выход",
};
inline const std::string kPrompt = "Выберите режим работы: ";
inline constexpr int kPromptWidth = 23;
inline const std::string kClosing = "Работа закончена. Нажмите любую Enter";
inline constexpr int kClosingWidth = 37;

inline const std::string kKeyIntroduction = "Каких-либо ограничений на ключ не налагается, поэтому";
inline const std::string kKeyPrompt = "просто введите строку латинскими буквами: ";
inline const std::string kKeyLabel = "Ваш ключ: ";
inline const std::string kKeyStored = "Ключ записан в файл v_key.txt";

inline const std::string kKeyFileMissing = "Файл v_key.txt с ключем не найден";
inline const std::string kKeyLoaded = "Ключ из файла v_key.txt загружен";
inline const std::string kPlaintextPrompt =
    "Введите исходный текст, допустимы только латинские буквы: ";
inline const std::string kEncrypted = "Шифрование выполнено. Шифротекст:";
inline const std::string kCiphertextStored = "Шифротекст записан в файл v_cipher.txt";
inline const std::string kCiphertextFileMissing = "Файл v_cipher.txt с шифротестом не найден";
inline const std::string kCiphertextLoaded = "Шифротекст из файла v_cipher.txt загружен";
inline const std::string kDecrypted = "Дешифрование выполнено. Исходный текст:";

inline const std::string kMalformedAnswerReport = "Runtime error 106 at 0001:0040.\r\n";

// The banner followed by the given rows.
inline std::vector<std::string> BannerAnd(const std::vector<std::string>& rows) {
  std::vector<std::string> screen = kBanner;
  screen.insert(screen.end(), rows.begin(), rows.end());
  return screen;
}

// The menu prompt with what was typed behind it.
inline std::string Prompt(std::string_view answer = {}) { return kPrompt + std::string(answer); }

}  // namespace e2e::vigenere
