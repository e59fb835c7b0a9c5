// The lesson as the page's own small WebAssembly module, apart from the program's: the page's
// script puts the two files' bytes in the module's memory, asks for the lesson, and draws the
// letters, codes and sums it finds there. The module imports nothing and keeps one lesson at a
// time in static memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "lesson/lesson.h"

#define LESSON_EXPORT(name) extern "C" __attribute__((used, export_name(#name)))

namespace {

// The most of a file the module is given: the page's panel takes no larger file, and the
// program reads at most the first 255 bytes.
constexpr std::size_t kFileCapacity = 64 * 1024;

std::uint8_t file_bytes[2][kFileCapacity];
lesson::Lesson current;
std::uint8_t square[26 * 26];
std::uint8_t alphabet[26];

std::optional<std::span<const std::uint8_t>> FileOf(int file, int size) {
  if (size < 0) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(size);
  return std::span<const std::uint8_t>(file_bytes[file],
                                       length < kFileCapacity ? length : kFileCapacity);
}

const lesson::FileText& FileTextOf(int file) {
  return file == 0 ? current.key_file : current.cipher_file;
}

const text::ShortText& RowLetters(int row) {
  return row == 0 ? current.text_row : row == 1 ? current.key_row : current.cipher_row;
}

}  // namespace

// Where the page puts file 0 (the key file) or 1 (the ciphertext file), and how much it takes.
LESSON_EXPORT(lesson_file_bytes) std::uint8_t* LessonFileBytes(int file) {
  return file_bytes[file == 0 ? 0 : 1];
}
LESSON_EXPORT(lesson_file_capacity) int LessonFileCapacity() {
  return static_cast<int>(kFileCapacity);
}

// Explains the two files put in place, each `size` bytes long, -1 for a file that is not there.
// Answers the outcome: 0 no key file, 1 no ciphertext file, 2 shown.
LESSON_EXPORT(lesson_explain) int LessonExplain(int key_size, int cipher_size) {
  current = lesson::Explain(FileOf(0, key_size), FileOf(1, cipher_size));
  // Of a file larger than the module takes, the bytes it was not given are unread as well.
  for (const auto& [read, size] :
       {std::pair{&current.key_file, key_size}, std::pair{&current.cipher_file, cipher_size}}) {
    if (size > static_cast<int>(kFileCapacity)) {
      read->unread += static_cast<std::size_t>(size) - kFileCapacity;
    }
  }
  return static_cast<int>(current.outcome);
}

// The letters of each row (0 the text, 1 the key, 2 the ciphertext), how many, and their codes;
// the key's row is empty when the key is, the others as long as each other.
LESSON_EXPORT(lesson_row_length) int LessonRowLength(int row) {
  return static_cast<int>(RowLetters(row).size());
}
LESSON_EXPORT(lesson_key_letter_count) int LessonKeyLetterCount() {
  return static_cast<int>(current.key.size());
}
LESSON_EXPORT(lesson_row_letters) const std::uint8_t* LessonRowLetters(int row) {
  return RowLetters(row).begin();
}
LESSON_EXPORT(lesson_row_codes) const std::uint8_t* LessonRowCodes(int row) {
  const cipher::CodeText& codes = row == 0   ? current.text_codes
                                  : row == 1 ? current.key_codes
                                             : current.cipher_codes;
  return codes.begin();
}
LESSON_EXPORT(lesson_key_letters) const std::uint8_t* LessonKeyLetters() {
  return current.key.begin();
}
// The sums, one 16-bit number a letter.
LESSON_EXPORT(lesson_sums) const std::uint16_t* LessonSums() { return current.sums; }

// What the read of a file passed over: 0 present, 1 the bytes read, 2 why it stopped (0 the
// file's end, 1 a carriage return, 2 byte 26, 3 255 bytes), 3 the bytes not read, 4 the bytes
// dropped as no letter, 5 the small letters.
LESSON_EXPORT(lesson_file_fact) int LessonFileFact(int file, int fact) {
  const lesson::FileText& read = FileTextOf(file);
  switch (fact) {
    case 0:
      return read.present ? 1 : 0;
    case 1:
      return static_cast<int>(read.line.size());
    case 2:
      return static_cast<int>(read.stop);
    case 3:
      return static_cast<int>(read.unread);
    case 4:
      return static_cast<int>(read.dropped);
    case 5:
      return static_cast<int>(read.small_letters);
    default:
      return -1;
  }
}

// The square, row by row: row r is the key letter of code r, column c the text letter of code
// c; and the 26 letters in the order of their codes.
LESSON_EXPORT(lesson_square) const std::uint8_t* LessonSquare() {
  for (int row = 0; row < 26; ++row) {
    for (int column = 0; column < 26; ++column) {
      square[row * 26 + column] = lesson::SquareLetter(static_cast<cipher::LetterCode>(row),
                                                       static_cast<cipher::LetterCode>(column));
    }
  }
  return square;
}
LESSON_EXPORT(lesson_alphabet) const std::uint8_t* LessonAlphabet() {
  cipher::CodeText codes;
  for (int code = 0; code < 26; ++code) codes.push_back(static_cast<cipher::LetterCode>(code));
  const text::ShortText letters = cipher::CodesToLetters(codes);
  for (int i = 0; i < 26; ++i) alphabet[i] = letters[static_cast<std::size_t>(i)];
  return alphabet;
}
