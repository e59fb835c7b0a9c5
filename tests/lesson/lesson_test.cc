// The lesson of the two files: the three rows for files the program wrote and for files put in
// by hand, the sums, the square, and, for files of every kind of byte, the same text as the
// program's own decryption prints.
#include "lesson/lesson.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/messages.h"
#include "tests/support/fake_program.h"

namespace lesson {
namespace {

using Bytes = std::optional<std::span<const std::uint8_t>>;

// A missing file is nullopt, while an empty one is a present span of no bytes. The span points
// into the caller's string and copies nothing, so that string has to outlive its use.
Bytes FileOf(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                       bytes->size());
}

// Callers pass literals and plain strings, so the optionals are often temporaries that die with
// the calling statement. The tests read the rows after that, so a Lesson has to hold its text
// itself.
Lesson ExplainFiles(const std::optional<std::string>& key,
                    const std::optional<std::string>& cipher) {
  return Explain(FileOf(key), FileOf(cipher));
}

TEST(Explain, RowsOfFilesTheProgramWrote) {
  struct Case {
    std::string key_file, cipher_file;
    std::string text_row, key_row, cipher_row;
  };
  // The key repeats under the text and is cut to its length: LEMON under twelve letters is
  // LEMONLEMONLE, and under two letters a long key gives just LO. With an empty key the text row
  // equals the cipher row.
  const Case cases[] = {
      {"LEMON", "LXFOPVEFRNHR", "ATTACKATDAWN", "LEMONLEMONLE", "LXFOPVEFRNHR"},
      {"", "HELLO", "HELLO", "", "HELLO"},
      {"B", "IFMMP", "HELLO", "BBBBB", "IFMMP"},
      {"LONGERKEYTHANTEXT", "SW", "HI", "LO", "SW"},
      {"LEMON", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_file + " / " + c.cipher_file);
    const Lesson lesson = ExplainFiles(c.key_file, c.cipher_file);
    EXPECT_EQ(lesson.outcome, Outcome::kShown);
    EXPECT_EQ(lesson.key.view(), c.key_file);
    EXPECT_EQ(lesson.text_row.view(), c.text_row);
    EXPECT_EQ(lesson.key_row.view(), c.key_row);
    EXPECT_EQ(lesson.cipher_row.view(), c.cipher_row);
    EXPECT_EQ(lesson.text_codes.size(), c.text_row.size());
    EXPECT_EQ(lesson.cipher_codes.size(), c.cipher_row.size());
    // Checked against its own row, because with an empty key there are no key codes at all, though
    // the text has five.
    EXPECT_EQ(lesson.key_codes.size(), c.key_row.size());
  }
}

TEST(Explain, EachLettersCodesAndSum) {
  struct Case {
    std::size_t letter;
    int text_code, key_code, sum, cipher_code;
  };
  // "attack at dawn" with LEMON: A + L, T + E, T + M (past Z), and the twelfth letter, N + E.
  const Case cases[] = {
      {0, 0, 11, 11, 11}, {1, 19, 4, 23, 23}, {2, 19, 12, 31, 5}, {11, 13, 4, 17, 17}};
  const Lesson lesson = ExplainFiles("LEMON", "LXFOPVEFRNHR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(lesson.text_codes[c.letter], c.text_code);
    EXPECT_EQ(lesson.key_codes[c.letter], c.key_code);
    // The sum is kept as it was before wrapping: T + M is 19 + 12 = 31, and only the cipher code
    // is brought back to 31 - 26 = 5, the letter F.
    EXPECT_EQ(lesson.sums[c.letter], c.sum);
    EXPECT_EQ(lesson.cipher_codes[c.letter], c.cipher_code);
  }
  // With no key the sum is the text's code alone.
  const Lesson unkeyed = ExplainFiles("", "Z");
  EXPECT_EQ(unkeyed.sums[0], 25);
}

// The key file comes first, so when both are missing the outcome names the key file.
TEST(Explain, DecryptionStopsAtTheFirstFileItMisses) {
  EXPECT_EQ(ExplainFiles(std::nullopt, "LXF").outcome, Outcome::kNoKeyFile);
  EXPECT_EQ(ExplainFiles(std::nullopt, std::nullopt).outcome, Outcome::kNoKeyFile);
  const Lesson no_cipher = ExplainFiles("lemon", std::nullopt);
  EXPECT_EQ(no_cipher.outcome, Outcome::kNoCiphertext);
  // The key is already read and put in capitals by the time the ciphertext is found missing, so
  // the lesson still carries it.
  EXPECT_EQ(no_cipher.key.view(), "LEMON");
  EXPECT_TRUE(no_cipher.text_row.empty());
}

TEST(ReadFileText, ReadsTheFirstLineAsATextFileIsRead) {
  struct Case {
    const char* what;
    std::string file;
    std::string line;
    ReadStop stop;
    std::size_t unread, dropped, small_letters;
  };
  // 302 bytes in all. Reading stops at the CR after 200 of them, which leaves 102 unread: the CR,
  // the line feed and the 100 letters B.
  const std::string long_line = std::string(200, 'A') + "\r\n" + std::string(100, 'B');
  // The byte that stops the read counts as unread: of the seven bytes of "le\r\nmon" two are read
  // and five are left. Dropped bytes are only counted and stay in the line, so "Le-Mon 1\x80"
  // comes back whole with four dropped: the hyphen, the space, the digit and byte 0x80. Both
  // counts of letters and dropped bytes cover just the part that was read.
  const Case cases[] = {
      {"as the program writes it", "LEMON", "LEMON", ReadStop::kEndOfFile, 0, 0, 0},
      {"empty", "", "", ReadStop::kEndOfFile, 0, 0, 0},
      {"a CR line end", "le\r\nmon", "le", ReadStop::kLineEnd, 5, 0, 2},
      {"a bare line feed is read", "LE\nMON", "LE\nMON", ReadStop::kEndOfFile, 0, 1, 0},
      {"byte 26", "LE\x1AMON", "LE", ReadStop::kEndOfText, 4, 0, 0},
      {"other bytes", "Le-Mon 1\x80", "Le-Mon 1\x80", ReadStop::kEndOfFile, 0, 4, 3},
      {"a CR past the first 128 bytes", long_line, std::string(200, 'A'), ReadStop::kLineEnd, 102,
       0, 0},
      {"longer than 255 bytes", std::string(300, 'x'), std::string(255, 'x'), ReadStop::kFull, 45,
       0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileText read = ReadFileText(FileOf(c.file));
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.line.view(), c.line);
    EXPECT_EQ(read.stop, c.stop);
    EXPECT_EQ(read.unread, c.unread);
    EXPECT_EQ(read.dropped, c.dropped);
    EXPECT_EQ(read.small_letters, c.small_letters);
  }
  EXPECT_FALSE(ReadFileText(std::nullopt).present);
}

TEST(SquareLetter, IsTheKeyStreamOfOneLetter) {
  struct Case {
    int key, text;
    char letter;
  };
  // The letter is the sum of both codes modulo 26: 12 + 19 = 31 gives 5, F; 25 + 25 = 50 gives 24,
  // Y; and 25 + 1 = 26 comes round to A.
  const Case cases[] = {{0, 0, 'A'},   {0, 25, 'Z'},  {11, 0, 'L'},
                        {12, 19, 'F'}, {25, 25, 'Y'}, {25, 1, 'A'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.text));
    EXPECT_EQ(SquareLetter(static_cast<cipher::LetterCode>(c.key),
                           static_cast<cipher::LetterCode>(c.text)),
              c.letter);
  }
}

// What the program's decryption shows for the two files: the message of a missing file, or
// the decrypted text (its rows below the heading, joined).
std::string Decrypted(const std::optional<std::string>& key,
                      const std::optional<std::string>& cipher) {
  fakes::FakeProgram program;
  program.console.StartConsole();
  // A file that is nullopt is not put on the disk at all, so the program meets a missing file and
  // not an empty one.
  if (key) program.disk.AddFile(app::KeyFileName, *key);
  if (cipher) program.disk.AddFile(app::CipherFileName, *cipher);
  program.terminal.TypeLine("3");
  app::Io io{program.console, program.faults, program.io};
  EXPECT_EQ(program.Run([&] {
    // Takes the typed line off the input before DecryptText runs; the number itself is not used.
    static_cast<void>(program.console.ReadNumber());
    app::DecryptText(io);
  }),
            std::nullopt);
  const std::vector<std::string> rows = program.RowsToCursor();
  // Cuts the spaces at a message's end so that it can equal a screen row that ends at its last
  // visible character. For a message of spaces alone, npos + 1 wraps to 0 and the result is empty.
  const auto shown = [](const text::ShortText& message) {
    const std::string_view bytes = message.view();
    return std::string(bytes.substr(0, bytes.find_last_not_of(' ') + 1));
  };
  std::string result;
  bool after_heading = false;
  for (const std::string& row : rows) {
    if (row == shown(app::messages::kKeyFileMissing)) return "no key file";
    if (row == shown(app::messages::kCiphertextFileMissing)) return "no ciphertext";
    // Appending comes before the test for the heading, so the heading row itself is left out and
    // joining starts with the row below it. A text that runs over several rows becomes one string
    // again.
    if (after_heading) result += row;
    if (row == shown(app::messages::kDecrypted)) after_heading = true;
  }
  return result;
}

// Gives the same words for a missing file as Decrypted does, so that the two results can be
// compared as plain strings. Change them in both places together.
std::string Shown(const Lesson& lesson) {
  switch (lesson.outcome) {
    case Outcome::kNoKeyFile:
      return "no key file";
    case Outcome::kNoCiphertext:
      return "no ciphertext";
    case Outcome::kShown:
      break;
  }
  return std::string(lesson.text_row.view());
}

TEST(Explain, NeverDisagreesWithTheProgramsDecryption) {
  // Files of the bytes that matter to the read and the letters, of lengths about the buffer's
  // 128 and the text's 255, now and then missing.
  const std::string kBytes = std::string("AZaz@[`{ 9\r\n\x1A\x80\xFF") + '\0';
  // The seed is fixed, so each run draws the same files and the index in the trace is enough to
  // find a failing pair again. Adding or reordering draws changes every file after that point.
  std::mt19937 random(29);
  const auto file = [&]() -> std::optional<std::string> {
    if (random() % 10 == 0) return std::nullopt;
    // Lengths run from 0 to 399, so some files pass the 255 bytes a line can hold.
    const std::size_t length = random() % 400;
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly letters, so that the line ends come late enough to matter.
      bytes += random() % 4 != 0 ? static_cast<char>('A' + random() % 26)
                                 : kBytes[random() % kBytes.size()];
    }
    return bytes;
  };
  for (int i = 0; i < 300; ++i) {
    const std::optional<std::string> key = file();
    const std::optional<std::string> cipher = file();
    SCOPED_TRACE(i);
    // ASSERT ends the test at the first pair that differs, instead of going on through the rest of
    // the 300.
    ASSERT_EQ(Shown(ExplainFiles(key, cipher)), Decrypted(key, cipher));
  }
}

}  // namespace
}  // namespace lesson
