// The result files of the real program. The key is a secret: under a umask that lets everyone read
// everything, the key file is still the owner's alone, from the moment it is created under its
// temporary name; the ciphertext file gets the ordinary permissions. The key reaches no file but
// "v_key.txt" (every file the program opens for writing is traced) and never standard output or
// standard error, whether the program ends normally or with a run-time error report. Held inside
// its flush (strace delays the fsync) while the test terminates it or hangs up, the program leaves
// the whole old file or the whole new one under the name, and no temporary file behind.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"

namespace e2e::vigenere {
namespace {

using posix_test::Milliseconds;
using posix_test::NamesIn;
using posix_test::PermissionsOf;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::ScratchDirectory;
using posix_test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A key no other text of the session contains, typed in small letters.
const std::string kTypedKey = "quixotic zebra";
const std::string kKey = "QUIXOTICZEBRA";

// A session started under umask 000; the umask of the test itself is left as it was.
class FileSystemE2eTest : public testing::Test {
 protected:
  std::unique_ptr<PtySession> StartWithOpenUmask(PtyOptions options) {
    const mode_t saved = umask(0);
    auto session = std::make_unique<PtySession>(std::move(options));
    umask(saved);
    return session;
  }

  // Every file of the working directory whose bytes hold the key, in either case.
  static std::vector<std::string> FilesHoldingTheKey(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = ReadFile(entry.path().string()).value_or("");
      if (bytes.find(kKey) != std::string::npos || bytes.find("quixotic") != std::string::npos) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }
};

TEST_F(FileSystemE2eTest, TheKeyFileIsTheOwnersAloneEvenUnderAnOpenUmask) {
  std::unique_ptr<PtySession> session = StartWithOpenUmask(Options());
  ASSERT_TRUE(AtFirstPrompt(*session));
  session->Send("1\r" + kTypedKey + "\r2\rattack at dawn\r3\r");
  ASSERT_TRUE(session->WaitText(kDecrypted));
  // Generated once more, over the file that is there now.
  session->Send("1\r" + kTypedKey + "\r");
  ASSERT_TRUE(session->WaitText(kKeyStored));
  session->Send("4\r\r");
  const ProgramEnd end = session->WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();

  EXPECT_EQ(PermissionsOf(session->PathOf("v_key.txt")), 0600u);
  EXPECT_EQ(PermissionsOf(session->PathOf("v_cipher.txt")), 0666u);
  EXPECT_EQ(ReadFile(session->PathOf("v_key.txt")), kKey);
  EXPECT_THAT(FilesHoldingTheKey(session->directory()), ::testing::ElementsAre("v_key.txt"));
  EXPECT_EQ(session->Stdout(), "");
  EXPECT_EQ(session->Stderr(), "");
}

TEST_F(FileSystemE2eTest, TheKeyNeverReachesStandardOutputNotEvenInAReport) {
  std::unique_ptr<PtySession> session = StartWithOpenUmask(Options());
  ASSERT_TRUE(AtFirstPrompt(*session));
  // The key, then an answer that is no number: the report follows the key on the screen.
  session->Send("1\r" + kTypedKey + "\r2\r" + kTypedKey + "\r" + kTypedKey + "\r");
  const ProgramEnd end = session->WaitExit();
  EXPECT_TRUE(end.ExitedWith(106)) << end.Describe();
  EXPECT_EQ(session->Stdout(), kMalformedAnswerReport);
  EXPECT_THAT(session->Stderr(), Not(HasSubstr("QUIXOTIC")));
  EXPECT_THAT(FilesHoldingTheKey(session->directory()), ::testing::ElementsAre("v_key.txt"));
}

// Every open of the program for writing, as strace shows it: only the terminal and the two
// temporary files, the key's created owner-only at once.
TEST_F(FileSystemE2eTest, TheProgramWritesNoFileButItsTwoResultsEachOwnerOnlyFromTheStart) {
  if (std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchDirectory trace_directory;
  const std::string trace = trace_directory.PathOf("opens.txt");
  PtyOptions options = Options();
  options.command = {"/usr/bin/strace",
                     "-D",
                     "-f",
                     "-o",
                     trace,
                     "-e",
                     "trace=open,openat,creat,rename,renameat,renameat2,link,linkat,symlink",
                     VIGENERE_BINARY};
  std::unique_ptr<PtySession> session = StartWithOpenUmask(options);
  ASSERT_TRUE(session->WaitTerminalBytes(kPrompt, 0, Milliseconds(10000)));
  session->Send("1\r" + kTypedKey + "\r2\rattack at dawn\r3\r4\r\r");
  const ProgramEnd end = session->WaitExit(Milliseconds(10000));
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();

  std::istringstream lines(ReadFile(trace).value_or(""));
  std::vector<std::string> writes;
  const std::regex for_writing(R"(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^\d+ +(creat|link|symlink))");
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, for_writing) && line.find("= -1") == std::string::npos) {
      writes.push_back(line);
    }
  }
  ASSERT_FALSE(writes.empty()) << "nothing traced";
  int key_creations = 0;
  for (const std::string& line : writes) {
    SCOPED_TRACE(line);
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"re("(\.v_key\.txt\.[^"/]+)")re"))) {
      ++key_creations;
      EXPECT_THAT(line, HasSubstr("O_EXCL"));
      EXPECT_THAT(line, HasSubstr(", 0600) = "));
    } else if (line.find("\".v_cipher.txt.") == std::string::npos) {
      EXPECT_THAT(line, HasSubstr("\"/dev/tty\""));
    }
  }
  EXPECT_EQ(key_creations, 1);
}

// strace holds the program at the entry of every fsync for a while. Empty when strace cannot
// trace here.
std::vector<std::string> HeldAtFlush() {
  if (std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") != 0) return {};
  return {"/usr/bin/strace",
          "-D",
          "-o",
          "/dev/null",
          "-e",
          "trace=fsync",
          "-e",
          "inject=fsync:delay_enter=1500000",
          VIGENERE_BINARY};
}

// Waits until the directory holds the temporary file of `name`: the program is inside the
// write.
bool TemporaryAppears(const std::string& directory, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& entry : NamesIn(directory)) {
      if (entry.starts_with("." + name + ".")) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(FileSystemE2eTest, TheRealProgramStoppedInsideItsFlushKeepsTheOldFileWhole) {
  struct Case {
    const char* name;
    const char* file;
    const char* typed;  // the menu answer and the line that makes the program write `file`
    bool hang_up;       // hang up instead of SIGTERM
    bool as_shell_job;
    int code;
    bool new_file;  // the write was let finish: the new file is in place
  };
  const Case cases[] = {
      {"SIGTERM writing the key", "v_key.txt", "1\rlemon\r", false, false, 143, false},
      {"SIGTERM writing the ciphertext", "v_cipher.txt", "2\rattack\r", false, false, 143, false},
      {"hang-up with SIGHUP", "v_key.txt", "1\rlemon\r", true, false, 129, false},
      // A job hears of the hang-up only when it next uses the terminal: after the rename.
      {"hang-up of a shell job", "v_key.txt", "1\rlemon\r", true, true, 129, true},
  };
  const std::vector<std::string> command = HeldAtFlush();
  if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PtyOptions options = Options();
    options.command = command;
    options.as_shell_job = test.as_shell_job;
    PtySession session(options);
    ASSERT_TRUE(WriteFile(session.PathOf("v_key.txt"), "OLDKEY"));
    ASSERT_TRUE(WriteFile(session.PathOf("v_cipher.txt"), "OLDCIPHER"));
    const std::string old = *ReadFile(session.PathOf(test.file));
    ASSERT_TRUE(session.WaitTerminalBytes(kPrompt, 0, Milliseconds(10000)));
    session.Send(test.typed);
    ASSERT_TRUE(TemporaryAppears(session.directory(), test.file));
    if (test.hang_up) {
      session.CloseMaster();
    } else {
      session.Kill(SIGTERM);
    }
    const ProgramEnd end = session.WaitExit(Milliseconds(10000));
    EXPECT_TRUE(end.ExitedWith(test.code)) << end.Describe();
    if (!test.hang_up) {
      EXPECT_TRUE(session.ModesRestored());
    }
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_THAT(NamesIn(session.directory()), ElementsAre("v_cipher.txt", "v_key.txt"));
    const std::optional<std::string> contents = ReadFile(session.PathOf(test.file));
    if (test.new_file) {
      EXPECT_EQ(contents, "LEMON");
    } else {
      EXPECT_EQ(contents, old);
    }
  }
}

}  // namespace
}  // namespace e2e::vigenere
