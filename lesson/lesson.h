// Lesson: what the two files the program keeps teach, letter by letter. Both are read as the
// program reads them (the first line of each, up to a carriage return or byte 26, at most 255
// bytes, letters only); the text is what decryption prints for them, and each of its letters
// stands over the key letter that shifts it and the ciphertext letter the shift makes. Nothing
// here computes a letter of its own: every letter and code comes from cipher/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cipher/letter_codes.h"
#include "text/short_text.h"

namespace lesson {

// Why the read of a file's text stopped.
enum class ReadStop : std::uint8_t {
  kEndOfFile,  // the file ended first
  kLineEnd,    // a carriage return, which is not read
  kEndOfText,  // byte 26, which is not read
  kFull,       // 255 bytes were read
};

// One file's text as the program reads it, and what of the file it passed over.
struct FileText {
  bool present = false;
  // The bytes read, the line end not among them.
  text::ShortText line;
  ReadStop stop = ReadStop::kEndOfFile;
  // The bytes of the file after those read (the line end included): never read.
  std::size_t unread = 0;
  // Bytes of the line that are no Latin letter, and so dropped, and letters in small case,
  // which count as the capitals.
  std::size_t dropped = 0;
  std::size_t small_letters = 0;
};

// Reads a file's text by the program's own rule, through the 128-byte buffer a text file is
// read through; `bytes` is the whole file, or nothing for a file that is not there.
[[nodiscard]] FileText ReadFileText(std::optional<std::span<const std::uint8_t>> bytes);

// What decryption would do with the two files: stop at a missing file (the key file is looked
// for first), or show its text.
enum class Outcome : std::uint8_t { kNoKeyFile, kNoCiphertext, kShown };

// The files explained. The three rows have a letter for each letter of the ciphertext; with
// an empty key the key row is empty and the text is the ciphertext.
struct Lesson {
  Outcome outcome = Outcome::kNoKeyFile;
  FileText key_file;
  FileText cipher_file;
  // The key's letters as capitals, all of them, used or not.
  text::ShortText key;
  // Letters, each row's codes beside them (A is 0 ... Z is 25).
  text::ShortText text_row, key_row, cipher_row;
  cipher::CodeText text_codes, key_codes, cipher_codes;
  // For each letter, the text code plus the key code, before the remainder by 26.
  std::uint16_t sums[text::ShortText::kCapacity] = {};
};

[[nodiscard]] Lesson Explain(std::optional<std::span<const std::uint8_t>> key_file,
                             std::optional<std::span<const std::uint8_t>> cipher_file);

// The Vigenere square: the letter that the key letter `key` makes of the text letter `text`.
[[nodiscard]] std::uint8_t SquareLetter(cipher::LetterCode key, cipher::LetterCode text);

}  // namespace lesson
