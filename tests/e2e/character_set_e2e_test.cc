// The real program on terminals of the older Cyrillic character sets, KOI8-R and code page 866,
// with locales generated for the test by localedef (skipped where that cannot be done). The
// banner and every text reach the terminal as that set's bytes, and Cyrillic letters and box
// drawing typed in it are echoed as themselves, one character each.
#include <gmock/gmock.h>
#include <iconv.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"

namespace e2e::vigenere {
namespace {

using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::ScratchDirectory;

// `utf8` in the character set `charset`, by the system's converter; empty when it cannot be.
std::string InCharset(std::string_view utf8, const std::string& charset) {
  const iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(utf8);
  std::string out(in.size() * 2 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t converted = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

class CharacterSetE2eTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    charset_ = GetParam();
    locale_ = "ru_RU." + charset_;
    const std::string make =
        "localedef -i ru_RU -f " + charset_ + " " + locales_.PathOf(locale_) + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no " << locale_ << " locale can be made";
  }

  // The text as the terminal must be sent it.
  std::string Bytes(std::string_view utf8) const {
    std::string bytes = InCharset(utf8, charset_);
    EXPECT_FALSE(bytes.empty() && !utf8.empty()) << "cannot convert to " << charset_;
    return bytes;
  }

  PtyOptions Terminal() const {
    PtyOptions options = Options();
    options.locale = locale_;
    options.environment = {"LOCPATH=" + locales_.path()};
    return options;
  }

  // Waits for `bytes` at or after `at` and moves `at` past them.
  testing::AssertionResult Next(PtySession& session, const std::string& bytes, std::size_t& at) {
    testing::AssertionResult sent = session.WaitTerminalBytes(bytes, at);
    if (sent) at = session.TerminalBytes().find(bytes, at) + bytes.size();
    return sent;
  }

  ScratchDirectory locales_;
  std::string charset_;
  std::string locale_;
};

TEST_P(CharacterSetE2eTest, TextsReachTheTerminalInItsCharsetAndTypedLettersComeBackAsThemselves) {
  PtySession session(Terminal());
  ASSERT_TRUE(session.started()) << session.StartError();
  std::size_t at = 0;
  for (const std::string& line : kBanner) ASSERT_TRUE(Next(session, Bytes(line + "\r\n"), at));
  ASSERT_TRUE(Next(session, Bytes(kPrompt), at));
  EXPECT_EQ(session.TerminalBytes().size(), at) << "more than the prompt was sent";

  // Letters, a letter outside the main alphabet and box drawing: each is echoed as itself, and
  // each is one character, taken back by one Backspace.
  for (const char* typed : {"ж", "Ё", "═", "▒"}) {
    SCOPED_TRACE(typed);
    session.Send(Bytes(typed));
    ASSERT_TRUE(Next(session, Bytes(typed), at));
    session.Send("\x7f");
    ASSERT_TRUE(Next(session, "\b \b", at));
  }

  // The key is the Latin letters of a line typed in the charset.
  session.Send("1\r");
  ASSERT_TRUE(Next(session, Bytes(kKeyIntroduction + "\r\n" + kKeyPrompt + "\r\n"), at));
  const std::string line = Bytes("Шифр lemon ёж");
  session.Send(line + "\r");
  ASSERT_TRUE(Next(session, line + "\r\n", at));
  ASSERT_TRUE(Next(session, Bytes(kKeyLabel + "LEMON\r\n" + kKeyStored + "\r\n" + kPrompt), at));
  EXPECT_EQ(ReadFile(session.PathOf("v_key.txt")), "LEMON");

  session.Send("4\r");
  ASSERT_TRUE(Next(session, Bytes(kClosing), at));
  session.Send("\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Charsets, CharacterSetE2eTest, testing::Values("KOI8-R", "IBM866"),
                         [](const testing::TestParamInfo<const char*>& charset) {
                           return std::string(charset.param) == "KOI8-R" ? "Koi8r" : "CodePage866";
                         });

}  // namespace
}  // namespace e2e::vigenere
