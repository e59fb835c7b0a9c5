// Regression tests of the faults the proofs found, one test per fault, each named in the first
// sentence of its comment.
#include <gmock/gmock.h>
#include <iconv.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "host/posix/character_set.h"
#include "host/terminal.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/vigenere_screens.h"

namespace e2e::vigenere {
namespace {

using host::KeyEvent;

bool IconvKnows(const char* charset) {
  const iconv_t converter = iconv_open("UTF-32LE", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(converter);
  return true;
}

// An Enter or a Backspace typed after the bad start of a character of several bytes was
// swallowed into that character, because iconv waited for all four bytes of a GB18030 character
// before it would call the start bad: the key was lost, or came only with the next key. A
// control key now ends the bad character at once and counts as itself.
TEST(MendsTest, AControlKeyAfterTheBadStartOfACharacterComesOutAtOnce) {
  if (!IconvKnows("GB18030")) GTEST_SKIP() << "iconv has no GB18030";
  const host::Instant now = host::Instant{} + std::chrono::hours(1);
  const KeyEvent bad_character{KeyEvent::Kind::kNoCharacter, 0};
  struct Case {
    std::string bytes;  // the start of a four-byte character, then a control key
    KeyEvent key;
  };
  const Case cases[] = {
      {"\xd0\x32\r", {KeyEvent::Kind::kCharacter, 13}},
      {"\xd0\x32\x81\x7f", {KeyEvent::Kind::kCharacter, 8}},
      {"\xd0\x32\x01", {KeyEvent::Kind::kCharacter, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Escaped(test.bytes));
    host::LocaleKeyDecoder decoder("GB18030");
    std::vector<KeyEvent> keys;
    for (char byte : test.bytes) {
      for (const KeyEvent& key : decoder.Feed(static_cast<std::uint8_t>(byte), now)) {
        keys.push_back(key);
      }
    }
    EXPECT_THAT(keys, ::testing::ElementsAre(bad_character, test.key));
    EXPECT_FALSE(decoder.Deadline());
  }
}

// A terminal that reported a huge window (stty allows 65535 by 65535) made the program
// allocate a screen model of four thousand million cells: it stalled for good before drawing
// anything, or died of the allocation. A window larger than any real screen is now taken as the
// largest the model keeps, and the program starts at once.
TEST(MendsTest, AHugeWindowStartsTheProgramAtOnce) {
  PtyOptions options = Options();
  options.columns = 65535;
  options.rows = 65535;
  options.screen_columns = 80;
  options.screen_rows = 25;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("1\rlemon\r");
  ASSERT_TRUE(session.WaitText(kKeyStored));
  session.Send("4\r\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_LT(end.cpu_seconds, 1.0);
}

// Signals whose default action ends the process but that had no handler of the program's own
// (SIGPWR, SIGIO, SIGSTKFLT, the real-time signals, and SIGXCPU, SIGSYS and SIGTRAP, which dump
// core) ended it with the terminal left in raw mode. Every signal that can end the program now
// gives the modes back first: the ones that dump core still end it by the signal, the others
// with 128 + its number.
TEST(MendsTest, EverySignalThatEndsTheProgramGivesTheTerminalItsModesBack) {
  const std::set<int> dumping_core = {SIGILL, SIGTRAP, SIGABRT, SIGBUS,
                                      SIGFPE, SIGSEGV, SIGXCPU, SIGSYS};
  // Kept for what they mean to the program: the break, the stop and continue, and signals
  // whose default is to do nothing or that it ignores.
  const std::set<int> not_ending = {SIGINT,  SIGKILL, SIGSTOP, SIGTSTP,  SIGCONT, SIGTTIN,
                                    SIGTTOU, SIGCHLD, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ};
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (not_ending.contains(signal_number) ||
        (signal_number > SIGSYS && signal_number < SIGRTMIN)) {
      continue;
    }
    SCOPED_TRACE(testing::Message()
                 << "signal " << signal_number << " (" << strsignal(signal_number) << ")");
    PtySession session(Options());
    ASSERT_TRUE(AtFirstPrompt(session));
    session.Kill(signal_number);
    const ProgramEnd end = session.WaitExit();
    if (dumping_core.contains(signal_number)) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::kSignalled) << end.Describe();
      EXPECT_EQ(end.signal, signal_number) << end.Describe();
    } else {
      EXPECT_TRUE(end.ExitedWith(128 + signal_number)) << end.Describe();
    }
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_EQ(session.Stdout(), "");
  }
}

}  // namespace
}  // namespace e2e::vigenere
