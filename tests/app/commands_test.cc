// The three commands over a scripted console and the in-memory file system: what they show, in
// which order, what the key and ciphertext files hold afterwards, and how a file failure ends
// the program. Each command is entered as the menu enters it: the answer's number has been
// read and the rest of its line is still unread.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "tests/support/fake_program.h"

namespace app {
namespace {

using fakes::Call;
using host::FilePermissions;

// A text of the program without the blank that ends some prompts: the screen does not show it.
std::string Shown(const text::ShortText& text) {
  const std::string_view bytes = text.view();
  // For a text that is empty or all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0:
  // the result is an empty string.
  return std::string(bytes.substr(0, bytes.find_last_not_of(' ') + 1));
}

// The row that shows the key. With an empty key only the label is left, without the blank after
// it, because the rows compared here have their trailing blanks cut.
std::string KeyLine(std::string_view key) {
  std::string line = Shown(messages::kKeyLabel);
  if (!key.empty()) line.append(" ").append(key);
  return line;
}

// The order matters: the value is the index into kAnswers in RunCommand, so kGenerateKey (0) types
// "1" and kDecryptText (2) types "3".
enum class Command { kGenerateKey, kEncryptText, kDecryptText };

// Types the menu answer's line and then `lines`, reads the answer's number as the menu does and
// runs the command. Gives the exit code when the program stopped in it.
std::optional<int> RunCommand(fakes::FakeProgram& program, Command command,
                              const std::vector<std::string>& lines = {},
                              std::string_view answer_line = "") {
  constexpr const char* kAnswers[] = {"1", "2", "3"};
  // An empty answer_line stands for the command's own number, so a test cannot use it to type an
  // empty menu line.
  program.terminal.TypeLine(answer_line.empty() ? kAnswers[static_cast<int>(command)]
                                                : answer_line);
  for (const std::string& line : lines) program.terminal.TypeLine(line);
  // The commands get the failing file system rather than the disk itself, so that a failure set
  // with FailCall reaches them.
  Io io{program.console, program.faults, program.io};
  return program.Run([&] {
    // The number is thrown away, since `command` alone chooses what runs. The read is still
    // needed: it takes the answer off the input and leaves the console where a command expects it.
    static_cast<void>(program.console.ReadNumber());
    switch (command) {
      case Command::kGenerateKey:
        GenerateKey(io);
        break;
      case Command::kEncryptText:
        EncryptText(io);
        break;
      case Command::kDecryptText:
        DecryptText(io);
        break;
    }
  });
}

class CommandsTest : public ::testing::Test {
 protected:
  std::optional<int> Run(Command command, const std::vector<std::string>& lines = {},
                         std::string_view answer_line = "") {
    return RunCommand(program_, command, lines, answer_line);
  }
  // The rows of the screen from the first to the cursor's, trailing blanks left out.
  std::vector<std::string> Rows() const { return program_.RowsToCursor(); }

  // Starts the console of the fixture's program only; a test that builds a FakeProgram of its own
  // has to call StartConsole itself.
  void SetUp() override { console_.StartConsole(); }

  // Has to stay the first member: the references below bind to its parts, and members are
  // initialised in the order of their declaration.
  fakes::FakeProgram program_;
  fakes::FakeTerminal& terminal_ = program_.terminal;
  fakes::FakeProcess& process_ = program_.process;
  fakes::FakeFileSystem& disk_ = program_.disk;
  textio::Console& console_ = program_.console;
};

// Runs the commands one after another on the same disk and screen, so each works on the files that
// the one before it stored. With the key LEMON the first letters go A+L=L, T+E=X, T+M=F, and the
// key starts again at the sixth letter, K+L=V.
TEST_F(CommandsTest, KeyEncryptionAndDecryptionShowEachMessageOnItsOwnLineInOrder) {
  ASSERT_EQ(Run(Command::kGenerateKey, {"lemon"}), std::nullopt);
  ASSERT_EQ(Run(Command::kEncryptText, {"attack at dawn"}), std::nullopt);
  ASSERT_EQ(Run(Command::kDecryptText), std::nullopt);

  const std::vector<std::string> expected = {
      "1",
      Shown(messages::kKeyIntroduction),
      Shown(messages::kKeyPrompt),
      "lemon",
      KeyLine("LEMON"),
      Shown(messages::kKeyStored),
      "2",
      Shown(messages::kKeyLoaded),
      Shown(messages::kPlaintextPrompt),
      "attack at dawn",
      Shown(messages::kEncrypted),
      "LXFOPVEFRNHR",
      Shown(messages::kCiphertextStored),
      "3",
      Shown(messages::kKeyLoaded),
      Shown(messages::kCiphertextLoaded),
      Shown(messages::kDecrypted),
      "ATTACKATDAWN",
      "",  // every command ends with a line end
  };
  EXPECT_EQ(Rows(), expected);
  // The 19 expected rows are numbered from 0, so the empty last one, where the cursor waits, is
  // row 18.
  EXPECT_EQ(console_.screen().cursor(), (textio::CursorPosition{0, 18}));

  EXPECT_EQ(disk_.Contents(KeyFileName), "LEMON");
  EXPECT_EQ(disk_.Permissions(KeyFileName), FilePermissions::kOwnerOnly);
  EXPECT_EQ(disk_.Contents(CipherFileName), "LXFOPVEFRNHR");
  EXPECT_EQ(disk_.Permissions(CipherFileName), FilePermissions::kEveryone);
  // The complete list of names also proves that no temporary file is left beside the two results.
  EXPECT_EQ(disk_.Names(), (std::vector<std::string>{CipherFileName, KeyFileName}));
  EXPECT_EQ(disk_.open_files(), 0u);
  // Standard output is for the run-time error report, so it stays empty when nothing fails.
  EXPECT_EQ(process_.standard_output, "");
}

// Letters are kept and everything else is skipped, so "Le-Mon, 42 lemon!" becomes LEMONLEMON. A
// line without letters is no error: it stores an empty key, and the same messages appear.
TEST_F(CommandsTest, KeyIsTheTypedLinesLettersAsCapitals) {
  struct Case {
    std::string answer;  // the menu line: what follows the 1 is dropped
    std::string typed;
    std::string key;
  };
  const Case cases[] = {
      {"1", "Le-Mon, 42 lemon!", "LEMONLEMON"},
      {"1", "12345", ""},
      {"1", "\x8A\xAB\xEE\xE7", ""},  // Cyrillic letters are no letters of the key
      {"1", "", ""},
      {"1 abc", "xyz", "XYZ"},
      {"1", std::string(60, 'q'), std::string(60, 'Q')},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.typed);
    // An older key is put back before each case, so that the contents checked below can only come
    // from this run, even where the new key is empty.
    disk_.AddFile(KeyFileName, "OLD KEY");
    // Empties the screen so that row 0 is again the menu answer and the fixed row numbers below
    // hold in every round.
    console_.ClearScreen();
    ASSERT_EQ(Run(Command::kGenerateKey, {row.typed}, row.answer), std::nullopt);
    const std::vector<std::string> rows = Rows();
    // The answer, the introduction, the prompt, the typed line, the key, the stored message and
    // the empty last row. The count also shows that the 60 letters of the longest case do not
    // wrap.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[3], row.typed);
    EXPECT_EQ(rows[rows.size() - 3], KeyLine(row.key));
    EXPECT_EQ(rows[rows.size() - 2], Shown(messages::kKeyStored));
    EXPECT_EQ(disk_.Contents(KeyFileName), row.key);
    EXPECT_EQ(disk_.Names(), std::vector<std::string>{KeyFileName});
  }
}

// A key file that cannot be opened is an expected case: the command shows one message and returns,
// with no run-time error. The same message covers all four reasons.
TEST_F(CommandsTest, UnopenableKeyFileIsReportedWithoutReadingTheConsole) {
  struct Case {
    const char* what;
    std::function<void(fakes::FakeFileSystem&, fakes::FailingFileSystem&)> prepare;
  };
  const Case cases[] = {
      {"missing", [](auto&, auto&) {}},
      {"a directory", [](auto& disk, auto&) { disk.AddDirectory(KeyFileName); }},
      {"a FIFO", [](auto& disk, auto&) { disk.AddSpecialFile(KeyFileName); }},
      {"refused",
       [](auto& disk, auto& faults) {
         disk.AddFile(KeyFileName, "LEMON");
         // The file exists here, so only the refused open can bring up the message. It is refused
         // from the first open onwards, so a second try would not help.
         faults.FailCall(Call::kOpen, 1, host::kFileAccessDenied, fakes::Repeat::kFromThenOn);
       }},
  };
  for (const Command command : {Command::kEncryptText, Command::kDecryptText}) {
    for (const Case& row : cases) {
      SCOPED_TRACE(::testing::Message() << row.what << ", command " << static_cast<int>(command));
      // A new program for each pair of command and case, as the files and the failures set by one
      // would otherwise carry over into the next.
      fakes::FakeProgram program;
      program.console.StartConsole();
      // Lets decryption fail on the key alone, and gives encryption a file that it must leave
      // untouched.
      program.disk.AddFile(CipherFileName, "OLDCIPHER");
      row.prepare(program.disk, program.faults);
      ASSERT_EQ(RunCommand(program, command, {"typed ahead"}), std::nullopt);

      EXPECT_EQ(program.RowsToCursor(),
                (std::vector<std::string>{command == Command::kEncryptText ? "2" : "3",
                                          Shown(messages::kKeyFileMissing), ""}));
      // The 11 characters of "typed ahead" and the Enter after them make 12 keys.
      EXPECT_EQ(program.terminal.keys_left(), 12u) << "the line typed ahead is still there";
      // The code of the failed open has been collected by the command; left pending, it could be
      // taken for the failure of a later operation.
      EXPECT_EQ(program.io.PendingIoCode, 0);
      EXPECT_EQ(program.disk.Contents(CipherFileName), "OLDCIPHER");
      EXPECT_EQ(program.disk.open_files(), 0u);
    }
  }
}

// The key is read before the ciphertext is opened, which is why its message comes first. The key
// file must be closed although the command ends early.
TEST_F(CommandsTest, MissingCiphertextIsReportedAfterTheKeyMessage) {
  disk_.AddFile(KeyFileName, "LEMON");
  ASSERT_EQ(Run(Command::kDecryptText), std::nullopt);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"3", Shown(messages::kKeyLoaded),
                                              Shown(messages::kCiphertextFileMissing), ""}));
  EXPECT_EQ(disk_.open_files(), 0u);
}

// The key is made of the letters of the file's first line, in either case. A carriage return or
// the byte 1A ends it, a bare line feed does not: "LEM\x1AON" gives LEM, and the fourth letter of
// the text is then shifted by L again, A+L=L, where LEMON would give O.
TEST_F(CommandsTest, HandWrittenKeyFileGivesItsLeadingLettersAsTheKey) {
  struct Case {
    const char* what;
    std::string key_file;
    std::string ciphertext;  // of "attack at dawn"
  };
  const Case cases[] = {
      {"small letters", "lemon", "LXFOPVEFRNHR"},
      {"other characters and a CR line end", "Le-mon 1\r\nZZZZ", "LXFOPVEFRNHR"},
      {"bare line feeds do not end it", "le\nmon\n\r\nZZ", "LXFOPVEFRNHR"},
      {"the end-of-text byte ends it", "LEM\x1AON", "LXFLGWLXPLAZ"},
      {"longer than the text", "lemonlemonlemonlemon", "LXFOPVEFRNHR"},
      {"empty: the letters stay unshifted", "", "ATTACKATDAWN"},
      {"no letters", "42 !\r\nLEMON", "ATTACKATDAWN"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    disk_.AddFile(KeyFileName, row.key_file);
    console_.ClearScreen();
    ASSERT_EQ(Run(Command::kEncryptText, {"attack at dawn"}), std::nullopt);
    const std::vector<std::string> rows = Rows();
    // The answer, the key message, the prompt, the typed text, the heading, the ciphertext, the
    // stored message and the empty last row; the ciphertext is therefore row 5.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1], Shown(messages::kKeyLoaded));
    EXPECT_EQ(rows[5], row.ciphertext);
    EXPECT_EQ(rows[6], Shown(messages::kCiphertextStored));
    EXPECT_EQ(disk_.Contents(CipherFileName), row.ciphertext);
    EXPECT_EQ(disk_.Contents(KeyFileName), row.key_file) << "the key file is only read";
  }
}

TEST_F(CommandsTest, PlaintextIsTheLineAfterTheMenuAnswer) {
  disk_.AddFile(KeyFileName, "LEMON");
  // The letters after the number must not reach the plaintext: with zzzz in front, the ciphertext
  // would be longer and start differently.
  ASSERT_EQ(Run(Command::kEncryptText, {"attack at dawn"}, "2 zzzz"), std::nullopt);
  EXPECT_EQ(Rows()[5], "LXFOPVEFRNHR");

  // No letters: an empty ciphertext, shown as an empty line and stored as an empty file.
  console_.ClearScreen();
  // The run before left a ciphertext of 12 letters, so the empty file found below shows that it
  // was replaced.
  ASSERT_EQ(Run(Command::kEncryptText, {"1234, !?"}), std::nullopt);
  EXPECT_EQ(Rows()[5], "");
  EXPECT_EQ(Rows()[6], Shown(messages::kCiphertextStored));
  EXPECT_EQ(disk_.Contents(CipherFileName), "");
}

// Reads the ciphertext by the same rule as the key: blanks are skipped, small letters count as
// capitals, and the carriage return ends it. Of "lxf opv\r\nEFRNHR" only LXFOPV is used, which
// LEMON turns back into ATTACK.
TEST_F(CommandsTest, DecryptionReadsTheCiphertextsLeadingLetters) {
  struct Case {
    const char* what;
    std::string ciphertext_file;
    std::string plaintext;
  };
  const Case cases[] = {
      {"as stored", "LXFOPVEFRNHR", "ATTACKATDAWN"},
      {"small letters, blanks and a CR line end", "lxf opv\r\nEFRNHR", "ATTACK"},
      {"empty", "", ""},
  };
  disk_.AddFile(KeyFileName, "LEMON");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    disk_.AddFile(CipherFileName, row.ciphertext_file);
    console_.ClearScreen();
    ASSERT_EQ(Run(Command::kDecryptText), std::nullopt);
    // An empty ciphertext still gets its heading and a row of its own, so there are six rows in
    // every case.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3", Shown(messages::kKeyLoaded),
                                                Shown(messages::kCiphertextLoaded),
                                                Shown(messages::kDecrypted), row.plaintext, ""}));
    EXPECT_EQ(disk_.open_files(), 0u);
  }
}

// A full disk used to cut the key file short and lose the old key: the new key now goes to a
// temporary file that replaces the old one only once it is whole.
TEST_F(CommandsTest, FullDiskKeepsOldKeyFile) {
  disk_.AddFile(KeyFileName, "OLDKEY", FilePermissions::kOwnerOnly);
  // The six bytes of OLDKEY already fill this capacity, so the five bytes of LEMON find no room
  // beside them.
  disk_.SetCapacity(6);
  EXPECT_EQ(Run(Command::kGenerateKey, {"lemon"}), 101);
  EXPECT_EQ(process_.standard_output, "Runtime error 101 at 0002:0080.\r\n");
  // The key is shown before it is written, so its row is there although the write fails.
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"1", Shown(messages::kKeyIntroduction),
                                      Shown(messages::kKeyPrompt), "lemon", KeyLine("LEMON"), ""}))
      << "the stored message does not appear";
  EXPECT_EQ(disk_.Contents(KeyFileName), "OLDKEY");
  // The unfinished temporary file has to be gone as well, not just the old key intact.
  EXPECT_EQ(disk_.Names(), std::vector<std::string>{KeyFileName});
}

TEST_F(CommandsTest, FileFailureStopsTheProgramWithTheReportOfItsCheck) {
  struct Case {
    Command command;
    Call call;
    int nth;
    host::RunTimeCode code;  // the failing call answers with it, and the program exits with it
    const char* report;
  };
  // The first half of the address differs by command, 0002, 0003 or 0004, and the second half by
  // the check that met the failure. Write, sync and rename of the key file share the check at
  // 0080, so there only the code tells them apart. Codes are padded to three digits: 5 is shown as
  // 005.
  const Case cases[] = {
      {Command::kGenerateKey, Call::kCreate, 1, host::kFileAccessDenied,
       "Runtime error 005 at 0002:0060.\r\n"},
      {Command::kGenerateKey, Call::kWrite, 1, host::kDiskWriteError,
       "Runtime error 101 at 0002:0080.\r\n"},
      {Command::kGenerateKey, Call::kSync, 1, host::kDeviceWriteFault,
       "Runtime error 160 at 0002:0080.\r\n"},
      {Command::kGenerateKey, Call::kRename, 1, host::kFileAccessDenied,
       "Runtime error 005 at 0002:0080.\r\n"},
      {Command::kEncryptText, Call::kRead, 1, host::kDeviceReadFault,
       "Runtime error 161 at 0003:0020.\r\n"},
      {Command::kEncryptText, Call::kClose, 1, host::kDeviceReadFault,
       "Runtime error 161 at 0003:0030.\r\n"},
      {Command::kEncryptText, Call::kCreate, 1, host::kDiskWriteProtected,
       "Runtime error 150 at 0003:00A0.\r\n"},
      {Command::kEncryptText, Call::kWrite, 1, host::kDiskWriteError,
       "Runtime error 101 at 0003:00C0.\r\n"},
      {Command::kDecryptText, Call::kRead, 1, host::kDeviceReadFault,
       "Runtime error 161 at 0004:0020.\r\n"},
      {Command::kDecryptText, Call::kClose, 1, host::kDeviceReadFault,
       "Runtime error 161 at 0004:0030.\r\n"},
      // The key takes two reads: its five bytes, then the end of the file.
      {Command::kDecryptText, Call::kRead, 3, host::kDeviceReadFault,
       "Runtime error 161 at 0004:0060.\r\n"},
      {Command::kDecryptText, Call::kClose, 2, host::kDriveNotReady,
       "Runtime error 152 at 0004:0070.\r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.report);
    // A new program starts the count of calls afresh, so that `nth` counts only the calls of this
    // one command.
    fakes::FakeProgram program;
    program.disk.AddFile(KeyFileName, "LEMON", FilePermissions::kOwnerOnly);
    program.disk.AddFile(CipherFileName, "LXFOPVEFRNHR");
    program.faults.FailCall(row.call, row.nth, row.code);
    program.console.StartConsole();

    // The answer "1" serves for all three commands because RunCommand ignores its number. "orange"
    // is the new key or the plaintext, and differs from what is on the disk so that a file
    // replaced by mistake would show.
    EXPECT_EQ(RunCommand(program, row.command, {"orange"}, "1"), row.code);
    EXPECT_EQ(program.process.standard_output, row.report);
    EXPECT_EQ(program.disk.Contents(KeyFileName), "LEMON");
    EXPECT_EQ(program.disk.Contents(CipherFileName), "LXFOPVEFRNHR");
    // Whichever step failed, the old files are whole and no temporary file remains.
    EXPECT_EQ(program.disk.Names(), (std::vector<std::string>{CipherFileName, KeyFileName}));
  }
}

}  // namespace
}  // namespace app
