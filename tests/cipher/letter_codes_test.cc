// The letter codes and the key stream: the vectors, the boundary bytes around the letters, and
// the round trip through InvertKey.
#include "cipher/letter_codes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cipher {
namespace {

CodeText Codes(std::initializer_list<std::uint8_t> codes) {
  CodeText text;
  for (std::uint8_t code : codes) text.push_back(code);
  return text;
}

TEST(LettersToCodes, KeepsOnlyLatinLettersOfEitherCase) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> codes;
  };
  const Case cases[] = {
      {"", {}},
      {"0123 456, .!?", {}},
      {"\x80\x81\xA0\xE0\xEF\xF1\xFF", {}},  // Cyrillic in code page 866
      {"Hello, World!", {7, 4, 11, 11, 14, 22, 14, 17, 11, 3}},
      // The bytes just outside A-Z and a-z are dropped; the ends of each range are kept.
      {"\x40\x41\x5A\x5B\x60\x61\x7A\x7B", {0, 25, 0, 25}},
      {"aB\tc\r\nD\x1A"
       "e",
       {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CodeText codes = LettersToCodes(text::ShortText(c.text));
    EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.end()), c.codes);
  }
}

TEST(CodesToLetters, GivesCapitals) {
  EXPECT_EQ(CodesToLetters(LettersToCodes(text::ShortText("Hello, World!"))).view(), "HELLOWORLD");
  EXPECT_EQ(CodesToLetters(Codes({0, 25})).view(), "AZ");
  EXPECT_TRUE(CodesToLetters(CodeText()).empty());
}

TEST(LettersToCodes, AFullTextGivesAFullText) {
  const text::ShortText text(std::string(300, 'q'));
  EXPECT_EQ(LettersToCodes(text).size(), 255u);
}

text::ShortText Encrypt(std::string_view key, std::string_view text) {
  return CodesToLetters(
      ApplyKeyStream(LettersToCodes(text::ShortText(key)), LettersToCodes(text::ShortText(text))));
}

text::ShortText Decrypt(std::string_view key, std::string_view text) {
  return CodesToLetters(ApplyKeyStream(InvertKey(LettersToCodes(text::ShortText(key))),
                                       LettersToCodes(text::ShortText(text))));
}

TEST(ApplyKeyStream, ShiftsLetterByLetter) {
  struct Case {
    std::string_view key, text, ciphertext;
  };
  const Case cases[] = {
      {"LEMON", "ATTACK AT DAWN", "LXFOPVEFRNHR"},
      {"lemon", "attack at dawn", "LXFOPVEFRNHR"},
      {"B", "XYZ abc", "YZABCD"},     // one letter shifts all, wrapping from Z to A
      {"AAA", "Hello", "HELLO"},      // code 0 leaves letters as they are
      {"ABCDEFGHIJ", "aaa", "ABC"},   // a key longer than the text uses its first letters
      {"AB", "aaaaa", "ABABA"},       // a shorter key restarts at its first letter
      {"1234 !?", "Hello", "HELLO"},  // a key of no letters shifts nothing
      {"KEY", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + std::string(c.text));
    EXPECT_EQ(Encrypt(c.key, c.text).view(), c.ciphertext);
  }
}

TEST(ApplyKeyStream, RestartsTheKeyOnEveryCall) {
  EXPECT_EQ(Encrypt("LEMON", "ATTACKATDAWN"), Encrypt("LEMON", "ATTACKATDAWN"));
}

TEST(InvertKey, TurnsEachCodeIntoTwentySixLessIt) {
  const CodeText inverted = InvertKey(Codes({0, 1, 25}));
  EXPECT_EQ(inverted, Codes({26, 25, 1}));
  EXPECT_EQ(Decrypt("LEMON", "LXFOPVEFRNHR").view(), "ATTACKATDAWN");
  EXPECT_EQ(Decrypt("1234", "HELLO").view(), "HELLO");
}

TEST(InvertKey, UndoesTheKeyStreamForAnyKeyAndText) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 300);
  for (int round = 0; round < 2000; ++round) {
    std::string key(static_cast<std::size_t>(length(random)), '\0');
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : key) c = static_cast<char>(byte(random));
    for (char& c : text) c = static_cast<char>(byte(random));
    key += 'k';  // at least one letter
    const CodeText key_codes = LettersToCodes(text::ShortText(key));
    const CodeText codes = LettersToCodes(text::ShortText(text));
    ASSERT_EQ(ApplyKeyStream(InvertKey(key_codes), ApplyKeyStream(key_codes, codes)), codes)
        << "round " << round;
  }
}

}  // namespace
}  // namespace cipher
