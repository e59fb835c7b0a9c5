// The three commands of the real program on a pseudo-terminal: what they show, the files they
// leave in the working directory, and how they take files written by hand or not there at all.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <map>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/small_disk.h"

namespace e2e::vigenere {
namespace {

using posix_test::CurrentUmask;
using posix_test::CursorPosition;
using posix_test::Escaped;
using posix_test::NamesIn;
using posix_test::PermissionsOf;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::SmallDisk;
using posix_test::WriteFile;

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The rows the key generation dialogue adds below the menu answer.
std::vector<std::string> KeyDialogue(const std::string& typed, const std::string& key) {
  return {kKeyIntroduction, kKeyPrompt, typed, kKeyLabel + key, kKeyStored};
}

std::vector<std::string> EncryptionDialogue(const std::string& typed,
                                            const std::string& ciphertext) {
  return {kKeyLoaded, kPlaintextPrompt, typed, kEncrypted, ciphertext, kCiphertextStored};
}

std::vector<std::string> DecryptionDialogue(const std::string& plaintext) {
  return {kKeyLoaded, kCiphertextLoaded, kDecrypted, plaintext};
}

// The banner, then each answer with the rows it brings, then the waiting prompt.
std::vector<std::string> Screen(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& turns) {
  std::vector<std::string> screen = kBanner;
  for (const auto& [answer, rows] : turns) {
    screen.push_back(Prompt(answer));
    screen.insert(screen.end(), rows.begin(), rows.end());
  }
  screen.push_back(kPrompt);
  return screen;
}

CursorPosition AtPromptOnRow(const std::vector<std::string>& screen) {
  return {kPromptWidth, static_cast<int>(screen.size()) - 1};
}

class CommandsE2eTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AtFirstPrompt(session_)); }

  std::optional<std::string> File(std::string_view name) { return ReadFile(session_.PathOf(name)); }
  void Put(std::string_view name, std::string_view bytes) {
    ASSERT_TRUE(WriteFile(session_.PathOf(name), bytes));
  }
  // The whole dialogue so far, of which the 25-row screen shows the last rows.
  testing::AssertionResult ShowsAtPrompt(std::vector<std::string> dialogue) {
    if (dialogue.size() > 25) dialogue.erase(dialogue.begin(), dialogue.end() - 25);
    return session_.ExpectScreen(dialogue, AtPromptOnRow(dialogue));
  }

  PtySession session_{Options()};
};

TEST_F(CommandsE2eTest, KeyGenerationKeepsTheLettersAsCapitalsInAnOwnerOnlyFile) {
  session_.Send("1\r");
  ASSERT_TRUE(session_.ExpectScreen(BannerAnd({Prompt("1"), kKeyIntroduction, kKeyPrompt}),
                                    CursorPosition{0, 10}));
  session_.Send("Hello, World 123!\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"1", KeyDialogue("Hello, World 123!", "HELLOWORLD")}})));
  EXPECT_EQ(File("v_key.txt"), "HELLOWORLD");
  EXPECT_EQ(PermissionsOf(session_.PathOf("v_key.txt")), 0600u);
  // Nothing else is left in the directory (no temporary file).
  EXPECT_THAT(NamesIn(session_.directory()), ElementsAre("v_key.txt"));
}

TEST_F(CommandsE2eTest, AKeyWithoutLettersGivesTheLabelAloneAndAnEmptyFile) {
  session_.Send("1\r123 жук\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"1", KeyDialogue("123 жук", "")}})));
  EXPECT_EQ(File("v_key.txt"), "");
}

TEST_F(CommandsE2eTest, WhatFollowsTheOneOnTheMenuLineIsDiscarded) {
  session_.Send("1 abc 9\r");
  // The command waits for a line of its own.
  ASSERT_TRUE(session_.ExpectScreen(BannerAnd({Prompt("1 abc 9"), kKeyIntroduction, kKeyPrompt}),
                                    CursorPosition{0, 10}));
  session_.Send("xyz\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"1 abc 9", KeyDialogue("xyz", "XYZ")}})));
  EXPECT_EQ(File("v_key.txt"), "XYZ");
}

TEST_F(CommandsE2eTest, GeneratingAgainReplacesTheKey) {
  session_.Send("1\rlemon\r1\rab\r");
  EXPECT_TRUE(ShowsAtPrompt(
      Screen({{"1", KeyDialogue("lemon", "LEMON")}, {"1", KeyDialogue("ab", "AB")}})));
  EXPECT_EQ(File("v_key.txt"), "AB");
  EXPECT_THAT(NamesIn(session_.directory()), ElementsAre("v_key.txt"));
}

TEST_F(CommandsE2eTest, AKeyLineKeepsAtMost126Characters) {
  session_.Send("1\r" + std::string(130, 'a') + "\r");
  ASSERT_TRUE(session_.WaitText(kKeyStored));
  EXPECT_EQ(File("v_key.txt"), std::string(126, 'A'));
}

TEST_F(CommandsE2eTest, CtrlCWhileTypingAKeyStopsAndWritesNoFile) {
  session_.Send("1\rlem");
  ASSERT_TRUE(session_.WaitRow(10, "lem"));
  session_.Send("\x03");
  const ProgramEnd end = session_.WaitExit();
  EXPECT_TRUE(end.ExitedWith(255)) << end.Describe();
  EXPECT_TRUE(session_.ExpectScreen(BannerAnd({Prompt("1"), kKeyIntroduction, kKeyPrompt, "lem^C"}),
                                    CursorPosition{0, 11}));
  EXPECT_EQ(session_.Stdout(), "");
  EXPECT_TRUE(session_.ModesRestored());
  EXPECT_THAT(NamesIn(session_.directory()), ::testing::IsEmpty());
}

TEST_F(CommandsE2eTest, EncryptionShowsAndStoresTheCiphertext) {
  Put("v_key.txt", "LEMON");
  session_.Send("2\r");
  ASSERT_TRUE(session_.ExpectScreen(BannerAnd({Prompt("2"), kKeyLoaded, kPlaintextPrompt}),
                                    CursorPosition{0, 10}));
  session_.Send("attack at dawn\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"2", EncryptionDialogue("attack at dawn", "LXFOPVEFRNHR")}})));
  EXPECT_EQ(File("v_cipher.txt"), "LXFOPVEFRNHR");
  EXPECT_EQ(PermissionsOf(session_.PathOf("v_cipher.txt")), 0666u & ~CurrentUmask());
  EXPECT_EQ(File("v_key.txt"), "LEMON");
  EXPECT_THAT(NamesIn(session_.directory()), UnorderedElementsAre("v_key.txt", "v_cipher.txt"));
}

TEST_F(CommandsE2eTest, WithoutAKeyFileEncryptionSaysSoAndLeavesTheLineUnread) {
  // The 7 after the 2 is still there for the menu: the prompt comes twice on one row.
  session_.Send("2 7\r");
  EXPECT_TRUE(session_.ExpectScreen(BannerAnd({Prompt("2 7"), kKeyFileMissing, kPrompt + kPrompt}),
                                    CursorPosition{2 * kPromptWidth, 9}));
  EXPECT_THAT(NamesIn(session_.directory()), ::testing::IsEmpty());
}

TEST_F(CommandsE2eTest, EncryptionTakesTheLettersOfAKeyFileWrittenByHand) {
  // Small letters and other characters in the key, and a carriage return ending it; bare line
  // feeds do not end it.
  Put("v_key.txt", "le-M\non 9\r\nXYZ");
  session_.Send("2 attack\r");
  // The plaintext comes from a line of its own, not from the menu line.
  ASSERT_TRUE(session_.ExpectScreen(BannerAnd({Prompt("2 attack"), kKeyLoaded, kPlaintextPrompt}),
                                    CursorPosition{0, 10}));
  session_.Send("Attack at DAWN!\r");
  EXPECT_TRUE(
      ShowsAtPrompt(Screen({{"2 attack", EncryptionDialogue("Attack at DAWN!", "LXFOPVEFRNHR")}})));
  EXPECT_EQ(File("v_cipher.txt"), "LXFOPVEFRNHR");
}

TEST_F(CommandsE2eTest, APlaintextWithoutLettersGivesAnEmptyCiphertext) {
  Put("v_key.txt", "LEMON");
  Put("v_cipher.txt", "OLD");
  session_.Send("2\r12 34\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"2", EncryptionDialogue("12 34", "")}})));
  EXPECT_EQ(File("v_cipher.txt"), "");
}

TEST_F(CommandsE2eTest, DecryptionGivesBackThePlaintextLetters) {
  // Typed ahead in one go: every answer waits in the terminal until the dialogue reaches it.
  session_.Send("1\rlemon\r2\rattack at dawn\r3\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"1", KeyDialogue("lemon", "LEMON")},
                                    {"2", EncryptionDialogue("attack at dawn", "LXFOPVEFRNHR")},
                                    {"3", DecryptionDialogue("ATTACKATDAWN")}})));
}

TEST_F(CommandsE2eTest, DecryptionWithAReplacedKeyShowsOtherLetters) {
  Put("v_key.txt", "B");
  Put("v_cipher.txt", "LXFOPVEFRNHR");
  session_.Send("3\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"3", DecryptionDialogue("KWENOUDEQMGQ")}})));
}

TEST_F(CommandsE2eTest, DecryptionNamesTheFileThatIsMissing) {
  session_.Send("3\r");
  const std::vector<std::string> no_key = Screen({{"3", {kKeyFileMissing}}});
  EXPECT_TRUE(ShowsAtPrompt(no_key));
  Put("v_key.txt", "LEMON");
  session_.Send("3\r");
  EXPECT_TRUE(ShowsAtPrompt(
      Screen({{"3", {kKeyFileMissing}}, {"3", {kKeyLoaded, kCiphertextFileMissing}}})));
}

TEST_F(CommandsE2eTest, DecryptionTakesTheLettersOfAnEditedCiphertextFile) {
  struct Case {
    const char* ciphertext;
    const char* plaintext;
  };
  Put("v_key.txt", "LEMON");
  std::vector<std::pair<std::string, std::vector<std::string>>> turns;
  for (const Case& test :
       {Case{"lxfo pvef-rnhr", "ATTACKATDAWN"}, Case{"LXF\r\nOPV", "ATT"}, Case{"", ""}}) {
    SCOPED_TRACE(Escaped(test.ciphertext));
    Put("v_cipher.txt", test.ciphertext);
    session_.Send("3\r");
    turns.push_back({"3", DecryptionDialogue(test.plaintext)});
    ASSERT_TRUE(ShowsAtPrompt(Screen(turns)));
  }
}

TEST(CommandsE2eRunsTest, DecryptionManyTimesInARowLeavesNoFileOpen) {
  // With only a handful of file descriptors to spare, a file left open by each run would soon
  // make the opens fail.
  PtyOptions options = Options();
  options.max_open_files = 12;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  ASSERT_TRUE(WriteFile(session.PathOf("v_key.txt"), "LEMON"));
  ASSERT_TRUE(WriteFile(session.PathOf("v_cipher.txt"), "LXFOPVEFRNHR"));
  constexpr int kRuns = 30;
  std::string answers;
  for (int i = 0; i < kRuns; ++i) answers += "3 ";
  // Decryption reads no console input, so every 3 is taken from the one line at once, and each
  // run's first message follows the prompt on its row. The 4 on the next line ends the runs.
  session.Send(answers + "\r4\r");
  ASSERT_TRUE(session.WaitRow(24, kClosing));
  std::vector<std::string> screen;
  const std::vector<std::string> run = {Prompt(kKeyLoaded), kCiphertextLoaded, kDecrypted,
                                        "ATTACKATDAWN"};
  for (int row = 1; row < 24; ++row) screen.push_back(run[row % 4]);
  screen.push_back(Prompt("4"));
  screen.push_back(kClosing);
  EXPECT_TRUE(session.ExpectScreen(screen, CursorPosition{kClosingWidth, 24}));
  const std::string& bytes = session.TerminalBytes();
  std::size_t results = 0;
  for (std::size_t at = bytes.find("ATTACKATDAWN"); at != std::string::npos;
       at = bytes.find("ATTACKATDAWN", at + 1)) {
    ++results;
  }
  EXPECT_EQ(results, std::size_t{kRuns});
  EXPECT_EQ(bytes.find("найден"), std::string::npos);
}

TEST_F(CommandsE2eTest, AKeyFileThatIsNoRegularFileCountsAsMissing) {
  // A directory and a FIFO of that name: neither may be read, and opening the FIFO must not
  // wait for a writer.
  ASSERT_EQ(mkdir(session_.PathOf("v_key.txt").c_str(), 0700), 0);
  session_.Send("2\r");
  const std::vector<std::string> first = Screen({{"2", {kKeyFileMissing}}});
  EXPECT_TRUE(ShowsAtPrompt(first));
  ASSERT_EQ(rmdir(session_.PathOf("v_key.txt").c_str()), 0);
  ASSERT_EQ(mkfifo(session_.PathOf("v_key.txt").c_str(), 0600), 0);
  session_.Send("3\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"2", {kKeyFileMissing}}, {"3", {kKeyFileMissing}}})));
}

TEST_F(CommandsE2eTest, AnUnreadableKeyFileCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000 all the same";
  Put("v_key.txt", "LEMON");
  ASSERT_EQ(chmod(session_.PathOf("v_key.txt").c_str(), 0), 0);
  session_.Send("2\r");
  EXPECT_TRUE(ShowsAtPrompt(Screen({{"2", {kKeyFileMissing}}})));
}

// A tiny disk of its own (a tmpfs in a private mount namespace) as the working directory, to
// meet a full disk and a write-protected one for real.
class SmallDiskE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    if (disk_.state() == SmallDisk::State::kNotAllowed) GTEST_SKIP() << disk_.problem();
    ASSERT_EQ(disk_.state(), SmallDisk::State::kMounted) << disk_.problem();
  }

  PtyOptions OnDisk() {
    PtyOptions options = Options();
    options.working_directory = disk_.path();
    return options;
  }

  SmallDisk disk_{"size=16k,mode=0700"};
};

// The two commands that write a file, each typed up to the point where it writes.
struct DiskCase {
  const char* file;    // the file written, which must keep its old bytes
  const char* answer;  // the menu answer
  const char* line;    // the line the command reads
  std::vector<std::string> rows_below_answer;
};

const DiskCase kDiskCases[] = {
    {"v_key.txt", "1", "lemon", {kKeyIntroduction, kKeyPrompt, "lemon", kKeyLabel + "LEMON"}},
    {"v_cipher.txt", "2", "attack", {kKeyLoaded, kPlaintextPrompt, "attack", kEncrypted, "LXFOPV"}},
};

// Runs one case on the disk and checks the stop: its report, the dialogue up to it, the modes,
// and the old file.
void ExpectStop(const PtyOptions& options, const DiskCase& test, int code,
                std::string_view report) {
  const std::optional<std::string> old = ReadFile(options.working_directory + "/" + test.file);
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send(std::string(test.answer) + "\r" + test.line + "\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(code)) << end.Describe() << "\n" << session.ScreenPicture();
  EXPECT_EQ(session.Stdout(), report);
  std::vector<std::string> rows = {Prompt(test.answer)};
  rows.insert(rows.end(), test.rows_below_answer.begin(), test.rows_below_answer.end());
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd(rows), CursorPosition{0, static_cast<int>(7 + rows.size())}));
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_EQ(ReadFile(options.working_directory + "/" + test.file), old);
}

TEST_F(SmallDiskE2eTest, AFullDiskStopsWithCode101AndKeepsTheOldFile) {
  ASSERT_TRUE(WriteFile(disk_.PathOf("v_key.txt"), "LEMON"));
  ASSERT_TRUE(WriteFile(disk_.PathOf("v_cipher.txt"), "OLD"));
  ASSERT_TRUE(disk_.Fill());
  // The bytes go out when the file is closed (there are fewer than 128 of them).
  const std::map<std::string, std::string> reports = {
      {"v_key.txt", "Runtime error 101 at 0002:0080.\r\n"},
      {"v_cipher.txt", "Runtime error 101 at 0003:00C0.\r\n"}};
  for (const DiskCase& test : kDiskCases) {
    SCOPED_TRACE(test.file);
    ExpectStop(OnDisk(), test, 101, reports.at(test.file));
    // No temporary file is left behind.
    EXPECT_THAT(NamesIn(disk_.path()), UnorderedElementsAre("v_key.txt", "v_cipher.txt", "filler"));
  }
}

TEST_F(SmallDiskE2eTest, AWriteProtectedDiskStopsWithCode150AndKeepsTheOldFile) {
  ASSERT_TRUE(WriteFile(disk_.PathOf("v_key.txt"), "LEMON"));
  ASSERT_TRUE(WriteFile(disk_.PathOf("v_cipher.txt"), "OLD"));
  ASSERT_TRUE(disk_.MakeReadOnly()) << disk_.problem();
  // Creating the file is refused.
  const std::map<std::string, std::string> reports = {
      {"v_key.txt", "Runtime error 150 at 0002:0060.\r\n"},
      {"v_cipher.txt", "Runtime error 150 at 0003:00A0.\r\n"}};
  for (const DiskCase& test : kDiskCases) {
    SCOPED_TRACE(test.file);
    ExpectStop(OnDisk(), test, 150, reports.at(test.file));
    EXPECT_THAT(NamesIn(disk_.path()), UnorderedElementsAre("v_key.txt", "v_cipher.txt"));
  }
}

}  // namespace
}  // namespace e2e::vigenere
