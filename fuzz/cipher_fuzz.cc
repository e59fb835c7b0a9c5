// The cipher over any key and any text: the letters become codes as a model says (capital and
// small forms alike, everything else dropped); encrypting adds the key letter by letter, from
// its first letter and round again; the ciphertext is capitals only; and decrypting it with the
// same key of at least one letter gives the text's letters back. A key without letters leaves
// the codes as they were.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/letter_codes.h"
#include "fuzz/fuzz_support.h"
#include "text/short_text.h"

namespace {

// The input is the key, a zero byte and the text; without a zero byte it is all text and the
// key is empty.
void SplitInput(std::span<const std::uint8_t> input, text::ShortText& key, text::ShortText& text) {
  std::size_t zero = 0;
  while (zero < input.size() && input[zero] != 0) ++zero;
  if (zero == input.size()) {
    text = text::ShortText(input);
    return;
  }
  key = text::ShortText(input.first(zero));
  text = text::ShortText(input.subspan(zero + 1));
}

text::ShortText ModelCodes(const text::ShortText& text) {
  text::ShortText codes;
  for (std::uint8_t byte : text) {
    if (byte >= 'A' && byte <= 'Z') codes.push_back(static_cast<std::uint8_t>(byte - 'A'));
    if (byte >= 'a' && byte <= 'z') codes.push_back(static_cast<std::uint8_t>(byte - 'a'));
  }
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  text::ShortText key_text;
  text::ShortText text;
  SplitInput({data, size}, key_text, text);

  const cipher::CodeText key = cipher::LettersToCodes(key_text);
  const cipher::CodeText codes = cipher::LettersToCodes(text);
  fuzz::Require(key == ModelCodes(key_text) && codes == ModelCodes(text),
                "only the Latin letters become codes");

  const cipher::CodeText encrypted = cipher::ApplyKeyStream(key, codes);
  fuzz::Require(encrypted.size() == codes.size(), "encrypting keeps the number of letters");
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int shift = key.empty() ? 0 : key[i % key.size()];
    fuzz::Require(encrypted[i] == (codes[i] + shift) % 26,
                  "each letter is shifted by its key letter");
  }

  const text::ShortText ciphertext = cipher::CodesToLetters(encrypted);
  for (std::uint8_t byte : ciphertext) {
    fuzz::Require(byte >= 'A' && byte <= 'Z', "the ciphertext is capitals only");
  }
  // Decrypting reads the ciphertext back as the decryption command does.
  const cipher::CodeText decrypted =
      cipher::ApplyKeyStream(cipher::InvertKey(key), cipher::LettersToCodes(ciphertext));
  fuzz::Require(decrypted == codes, "decrypting gives the letters back");
  return 0;
}
