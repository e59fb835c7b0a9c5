// The cipher's four conversions over a full 255-byte text: a plaintext of mixed letters, blanks
// and punctuation, the codes it gives, and a 17-letter key, as the commands use them.
#include <benchmark/benchmark.h>

#include "cipher/letter_codes.h"

namespace {

// 255 bytes of typed-looking text: letters of both cases, blanks, digits, punctuation.
text::ShortText MixedText() {
  constexpr char kSample[] = "Attack at dawn, 6 o'clock! Hold the BRIDGE; ";
  text::ShortText text;
  while (!text.full())
    text.push_back(static_cast<std::uint8_t>(kSample[text.size() % (sizeof kSample - 1)]));
  return text;
}

// 255 letter codes, as a long ciphertext would give.
cipher::CodeText FullCodes() {
  cipher::CodeText codes;
  while (!codes.full()) codes.push_back(static_cast<std::uint8_t>((codes.size() * 7) % 26));
  return codes;
}

const cipher::CodeText kKey = cipher::LettersToCodes(text::ShortText("thequickbrownfoxj"));

void BM_LettersToCodes(benchmark::State& state) {
  const text::ShortText text = MixedText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher::LettersToCodes(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_LettersToCodes);

void BM_CodesToLetters(benchmark::State& state) {
  const cipher::CodeText codes = FullCodes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher::CodesToLetters(codes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * codes.size());
}
BENCHMARK(BM_CodesToLetters);

void BM_ApplyKeyStream(benchmark::State& state) {
  const cipher::CodeText codes = FullCodes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher::ApplyKeyStream(kKey, codes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * codes.size());
}
BENCHMARK(BM_ApplyKeyStream);

void BM_InvertKey(benchmark::State& state) {
  const cipher::CodeText key = FullCodes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher::InvertKey(key));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * key.size());
}
BENCHMARK(BM_InvertKey);

// The whole of one encryption and one decryption of a 255-byte line, without the files.
void BM_EncryptThenDecrypt(benchmark::State& state) {
  const text::ShortText text = MixedText();
  for (auto _ : state) {
    const text::ShortText ciphertext =
        cipher::CodesToLetters(cipher::ApplyKeyStream(kKey, cipher::LettersToCodes(text)));
    benchmark::DoNotOptimize(cipher::CodesToLetters(
        cipher::ApplyKeyStream(cipher::InvertKey(kKey), cipher::LettersToCodes(ciphertext))));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_EncryptThenDecrypt);

}  // namespace
