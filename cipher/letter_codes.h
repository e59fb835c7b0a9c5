// Letter codes and the Vigenere key stream over the 26 Latin letters. A text becomes the codes
// 0 to 25 of its Latin letters (A or a is 0, Z or z is 25) with everything else dropped; codes
// become capitals again; and a key shifts codes letter by letter, modulo 26. All pure.
#pragma once

#include <cstdint>

#include "text/short_text.h"

namespace cipher {

using LetterCode = std::uint8_t;

// A ShortText whose bytes are letter codes 0 to 25 (after InvertKey, 1 to 26).
using CodeText = text::ShortText;

// The codes of the Latin letters of `text`, in order. Bytes are unsigned: only 65-90 and 97-122
// are letters, so digits, blanks, punctuation and bytes above 127 (Cyrillic) vanish.
[[nodiscard]] CodeText LettersToCodes(const text::ShortText& text);

// Every code c becomes the byte c + 65 (8-bit arithmetic): capitals A to Z for codes 0 to 25.
[[nodiscard]] text::ShortText CodesToLetters(const CodeText& codes);

// Adds the key to the codes modulo 26, the key position starting at the key's first letter on
// every call and advancing once per code, wrapping to the first letter past the last. A key of
// no letters leaves the codes unshifted.
[[nodiscard]] CodeText ApplyKeyStream(const CodeText& key, const CodeText& codes);

// The key that undoes ApplyKeyStream with `key`: every code k becomes 26 - k, so A (0) becomes
// 26, which the remainder in ApplyKeyStream treats as 0.
[[nodiscard]] CodeText InvertKey(const CodeText& key);

}  // namespace cipher
