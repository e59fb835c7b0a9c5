#include "cipher/letter_codes.h"

namespace cipher {

CodeText LettersToCodes(const text::ShortText& text) {
  CodeText codes;
  for (std::uint8_t byte : text) {
    if (byte >= 'A' && byte <= 'Z') {
      codes.push_back(static_cast<LetterCode>(byte - 'A'));
    } else if (byte >= 'a' && byte <= 'z') {
      codes.push_back(static_cast<LetterCode>(byte - 'a'));
    }
  }
  return codes;
}

text::ShortText CodesToLetters(const CodeText& codes) {
  text::ShortText letters;
  for (std::uint8_t code : codes) letters.push_back(static_cast<std::uint8_t>(code + 'A'));
  return letters;
}

CodeText ApplyKeyStream(const CodeText& key, const CodeText& codes) {
  // The key position would point past an empty key; leaving the codes as they are is the one
  // result that both encryption and decryption can share.
  if (key.empty()) return codes;
  CodeText shifted = codes;
  std::size_t key_position = 0;
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    // Formed in a wider type: a sum of two bytes never exceeds 510.
    const unsigned sum = unsigned{key[key_position]} + unsigned{shifted[i]};
    shifted[i] = static_cast<LetterCode>(sum % 26);
    if (++key_position == key.size()) key_position = 0;
  }
  return shifted;
}

CodeText InvertKey(const CodeText& key) {
  CodeText inverted;
  for (std::uint8_t code : key) inverted.push_back(static_cast<std::uint8_t>(26 - code));
  return inverted;
}

}  // namespace cipher
