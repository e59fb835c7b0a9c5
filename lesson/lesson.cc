/*
 * Turns the optional bytes of a key file and a cipher file into the data of a worked decryption.
 * Explain reads both with ReadFileText, returns early when one is missing, and otherwise fills the
 * code and letter rows. The text and key rows both come from ApplyKeyStream, as does
 * SquareLetter's answer.
 */
#include "lesson/lesson.h"

#include <algorithm>

#include "textio/control_bytes.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"

namespace lesson {
namespace {

cipher::CodeText Zeros(std::size_t count) {
  cipher::CodeText zeros;
  for (std::size_t i = 0; i < count; ++i) zeros.push_back(0);
  return zeros;
}

// Asks LettersToCodes itself, so the counts in ReadFileText follow the same rule as the decoding.
bool IsLetter(std::uint8_t byte) {
  return cipher::LettersToCodes(text::ShortText(std::span<const std::uint8_t>(&byte, 1))).size() ==
         1;
}

}  // namespace

FileText ReadFileText(std::optional<std::span<const std::uint8_t>> bytes) {
  FileText read;
  if (!bytes) return read;
  read.present = true;

  // The file goes into the buffer 128 bytes at a time, as a text file's refill takes it.
  const std::span<const std::uint8_t> file = *bytes;
  textio::InputBuffer buffer;
  textio::IoState io;
  std::size_t taken = 0;
  const auto refill = [&] {
    // Comes to 0 once the file is used up, and the refill then returns false: 300 bytes go in as
    // 128, 128, 44, then nothing.
    const std::size_t count = std::min(textio::InputBuffer::kSize, file.size() - taken);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(taken), count, buffer.bytes().begin());
    buffer.Filled(count);
    taken += count;
    return count > 0;
  };
  read.line = buffer.ReadRestOfLine(io, refill);

  read.unread = file.size() - read.line.size();
  // Tested first because the line's length serves below as the index of the byte that stopped it,
  // which with nothing unread would lie past the end. An empty file ends here too.
  if (read.unread == 0) {
    read.stop = ReadStop::kEndOfFile;
  } else if (read.line.full()) {
    read.stop = ReadStop::kFull;
  } else if (file[read.line.size()] == textio::kEndOfText) {
    read.stop = ReadStop::kEndOfText;
  } else {
    read.stop = ReadStop::kLineEnd;
  }
  for (const std::uint8_t byte : read.line) {
    if (!IsLetter(byte)) {
      ++read.dropped;
    } else if (byte >= 'a') {
      ++read.small_letters;
    }
  }
  return read;
}

Lesson Explain(std::optional<std::span<const std::uint8_t>> key_file,
               std::optional<std::span<const std::uint8_t>> cipher_file) {
  Lesson lesson;
  lesson.key_file = ReadFileText(key_file);
  lesson.cipher_file = ReadFileText(cipher_file);
  // Decryption looks for the key file first and stops at the first file it misses.
  if (!lesson.key_file.present) {
    lesson.outcome = Outcome::kNoKeyFile;
    return lesson;
  }
  const cipher::CodeText key = cipher::LettersToCodes(lesson.key_file.line);
  // Set before the cipher file is checked, so a lesson without ciphertext still carries its key.
  lesson.key = cipher::CodesToLetters(key);
  if (!lesson.cipher_file.present) {
    lesson.outcome = Outcome::kNoCiphertext;
    return lesson;
  }
  lesson.outcome = Outcome::kShown;

  // Decryption's own steps give the text; the key stream applied to codes of A alone gives the
  // key letter that shifts each one.
  lesson.cipher_codes = cipher::LettersToCodes(lesson.cipher_file.line);
  lesson.text_codes = cipher::ApplyKeyStream(cipher::InvertKey(key), lesson.cipher_codes);
  if (!key.empty()) {
    lesson.key_codes = cipher::ApplyKeyStream(key, Zeros(lesson.cipher_codes.size()));
  }
  lesson.text_row = cipher::CodesToLetters(lesson.text_codes);
  lesson.key_row = cipher::CodesToLetters(lesson.key_codes);
  lesson.cipher_row = cipher::CodesToLetters(lesson.cipher_codes);
  for (std::size_t i = 0; i < lesson.text_codes.size(); ++i) {
    // The sum stays unreduced: text 20 and key 10 store 30. An empty key leaves key_codes empty,
    // so it must not be indexed.
    lesson.sums[i] =
        static_cast<std::uint16_t>(lesson.text_codes[i] + (key.empty() ? 0 : lesson.key_codes[i]));
  }
  return lesson;
}

// Runs a one-letter key over a one-letter text, so the square agrees with the cipher; text 0 gives
// the key's own letter.
std::uint8_t SquareLetter(cipher::LetterCode key, cipher::LetterCode text) {
  cipher::CodeText key_codes, text_codes;
  key_codes.push_back(key);
  text_codes.push_back(text);
  return cipher::CodesToLetters(cipher::ApplyKeyStream(key_codes, text_codes))[0];
}

}  // namespace lesson
