// The real program on a pseudo-terminal: the start screen, the menu's answers, the line editing
// keys, the ways it ends and what it leaves behind (exit status, standard output, the modes).
#include <gmock/gmock.h>
#include <iconv.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/e2e/vigenere_screens.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"

namespace e2e::vigenere {
namespace {

using posix_test::CursorPosition;
using posix_test::Escaped;
using posix_test::Milliseconds;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ScratchDirectory;

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks the end that every orderly stop shares: the expected exit, nothing on standard error,
// and the terminal's modes as they were found.
void ExpectEnded(PtySession& session, int code, std::string_view standard_output) {
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(code)) << end.Describe() << "\n" << session.ScreenPicture();
  EXPECT_EQ(session.Stdout(), standard_output);
  EXPECT_EQ(session.Stderr(), "");
  EXPECT_TRUE(session.ModesRestored());
}

TEST(MenuE2eTest, StartsWithTheBannerAndThePrompt) {
  PtySession session(Options());
  EXPECT_TRUE(AtFirstPrompt(session));
  EXPECT_EQ(session.Stderr(), "");
}

TEST(MenuE2eTest, AnswerFourClosesAndEndsAfterOneMoreEnter) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("4\r");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), CursorPosition{kClosingWidth, 8}));
  // The closing text waits for a line of its own.
  EXPECT_EQ(session.WaitExit(Milliseconds(300)).kind, ProgramEnd::Kind::kStillRunning);
  session.Send("\r");
  ExpectEnded(session, 0, "");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), CursorPosition{0, 9}));
}

TEST(MenuE2eTest, EnterAloneMovesDownAndKeepsWaitingForANumber) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("\r");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({kPrompt}), CursorPosition{0, 8}));
  session.Send("4\r");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({kPrompt, "4", kClosing}), CursorPosition{kClosingWidth, 9}));
}

TEST(MenuE2eTest, NumbersOutsideTheMenuBringThePromptAgain) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("7\r");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("7"), kPrompt}), CursorPosition{kPromptWidth, 8}));
  session.Send("-1\r");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("7"), Prompt("-1"), kPrompt}),
                                   CursorPosition{kPromptWidth, 9}));
  // 65540 is kept in 16 bits as 4.
  session.Send("65540\r");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("7"), Prompt("-1"), Prompt("65540"), kClosing}),
                           CursorPosition{kClosingWidth, 10}));
}

TEST(MenuE2eTest, SeveralNumbersOnOneLineAreTakenWithoutWaiting) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  // 5 is ignored; 2 is taken from the same line at once, so the encryption command's message
  // follows the second prompt on its row.
  session.Send("5 2\r");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("5 2"), Prompt(kKeyFileMissing), kPrompt}),
                                   CursorPosition{kPromptWidth, 9}));
}

TEST(MenuE2eTest, AnAnswerThatIsNotANumberStopsWithTheReport) {
  for (const char* answer : {"abc", "2x", "+", "$", "2147483648", "$1FFFFFFFF"}) {
    SCOPED_TRACE(answer);
    PtySession session(Options());
    ASSERT_TRUE(AtFirstPrompt(session));
    session.Send(std::string(answer) + "\r");
    ExpectEnded(session, 106, kMalformedAnswerReport);
    // The report goes to standard output alone; the dialogue stays on the terminal as it was.
    EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt(answer)}), CursorPosition{0, 8}));
  }
}

TEST(MenuE2eTest, CtrlCStopsRightBehindTheTypedCharacters) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("12");
  ASSERT_TRUE(session.WaitRow(7, Prompt("12")));
  session.Send("\x03");
  ExpectEnded(session, 255, "");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("12^C")}), CursorPosition{0, 8}));
}

TEST(MenuE2eTest, SignalsEndTheProgramAndGiveTheModesBack) {
  struct Case {
    int signal;
    int code;
    std::vector<std::string> screen;
  };
  const Case cases[] = {
      {SIGINT, 255, BannerAnd({Prompt("^C")})},
      {SIGTERM, 143, BannerAnd({kPrompt})},
      {SIGHUP, 129, BannerAnd({kPrompt})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(strsignal(test.signal));
    PtySession session(Options());
    ASSERT_TRUE(AtFirstPrompt(session));
    session.Kill(test.signal);
    ExpectEnded(session, test.code, "");
    EXPECT_TRUE(session.ExpectScreen(test.screen, std::nullopt));
  }
}

TEST(MenuE2eTest, ErasingKeysTakeBackTheLastCharacter) {
  // Backspace as most terminals send it, as Ctrl-H, and Ctrl-S (which must arrive: no flow
  // control).
  for (const char* erase : {"\x7f", "\x08", "\x13"}) {
    SCOPED_TRACE(Escaped(erase));
    PtySession session(Options());
    ASSERT_TRUE(AtFirstPrompt(session));
    session.Send(std::string("45") + erase);
    EXPECT_TRUE(
        session.ExpectScreen(BannerAnd({Prompt("4")}), CursorPosition{kPromptWidth + 1, 7}));
    session.Send("\r");
    EXPECT_TRUE(
        session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), CursorPosition{kClosingWidth, 8}));
  }
}

TEST(MenuE2eTest, RecallKeysRetypeThePreviousLine) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("78\r");
  ASSERT_TRUE(session.WaitRow(8, kPrompt));
  // Ctrl-D brings back one character of the previous line, Ctrl-F the rest.
  session.Send("\x04");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("78"), Prompt("7")}),
                                   CursorPosition{kPromptWidth + 1, 8}));
  session.Send("\x06");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("78"), Prompt("78")}),
                                   CursorPosition{kPromptWidth + 2, 8}));
  session.Send("\r");
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("78"), Prompt("78"), kPrompt}),
                                   CursorPosition{kPromptWidth, 9}));
}

TEST(MenuE2eTest, KeysWithoutACharacterAreIgnored) {
  const char* keys[] = {
      "\x1b[A",        // an arrow
      "\x1b[1;5C",     // Ctrl+Right, with parameters
      "\x1b[[A",       // F1 of the Linux console
      "\x1bOP",        // F1 of xterm
      "\x1bx",         // Alt+x
      "\x1b\xd0\xb6",  // Alt with a Cyrillic letter
      "\x1b\x1b[A",    // Alt+Up
      "\x1a\x1c\t",    // Ctrl-Z, Ctrl-\ and Tab: codes below 32
      "\xe2\x82\xac",  // a euro sign, which code page 866 lacks
      "\xe2\x98\xba",  // the smiling face, whose place in code page 866 is a control code
      "\x80\xff",      // bytes that are no UTF-8
  };
  for (const char* key : keys) {
    SCOPED_TRACE(Escaped(key));
    PtySession session(Options());
    ASSERT_TRUE(AtFirstPrompt(session));
    // If anything of the key got into the line, 77 would not be read as a number.
    session.Send(std::string("7") + key + "7\r");
    EXPECT_TRUE(
        session.ExpectScreen(BannerAnd({Prompt("77"), kPrompt}), CursorPosition{kPromptWidth, 8}));
  }
}

TEST(MenuE2eTest, ALoneEscErasesTheWholeLine) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("777");
  ASSERT_TRUE(session.WaitRow(7, Prompt("777")));
  // An Esc with nothing after it for well over 50 ms is the Esc key.
  session.SendKeys(
      "\x1b"
      "4",
      Milliseconds(200));
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("4")}), CursorPosition{kPromptWidth + 1, 7}));
  session.Send("\r");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), CursorPosition{kClosingWidth, 8}));
}

TEST(MenuE2eTest, CyrillicAndBoxDrawingCharactersAreEchoedAsThemselves) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("жЁ╬");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("жЁ╬")}), CursorPosition{kPromptWidth + 3, 7}));
  // Each is one character of the line: three erasures take them all back.
  session.Send(
      "\x7f\x7f\x7f"
      "4\r");
  EXPECT_TRUE(
      session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), CursorPosition{kClosingWidth, 8}));
}

TEST(MenuE2eTest, ALineAsWideAsTheScreenLeavesAnEmptyRowBelowIt) {
  struct Case {
    const char* name;
    int columns, rows;
    bool resized;
  };
  // A terminal that reports no size counts as 80 x 25; a size change later changes nothing.
  for (const Case& test :
       {Case{"80x25", 80, 25, false}, Case{"0x0", 0, 0, false}, Case{"resized", 80, 25, true}}) {
    SCOPED_TRACE(test.name);
    PtyOptions options = Options();
    options.columns = test.columns;
    options.rows = test.rows;
    PtySession session(options);
    ASSERT_TRUE(AtFirstPrompt(session));
    if (test.resized) session.ResizeWindow(100, 30);
    // The prompt takes 23 columns; 56 blanks and a 7 fill the row to its last column.
    const std::string answer = std::string(56, ' ') + "7";
    session.Send(answer);
    EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt(answer)}), CursorPosition{0, 8}));
    session.Send("\r");
    EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt(answer), "", kPrompt}),
                                     CursorPosition{kPromptWidth, 9}));
  }
}

TEST(MenuE2eTest, ASmallWindowWrapsLongLinesAndScrolls) {
  PtyOptions options = Options();
  options.columns = 40;
  options.rows = 10;
  PtySession session(options);
  ASSERT_TRUE(session.started());
  // The three long banner lines take two rows each; the prompt's line end then scrolls the
  // first row away.
  const std::vector<std::string> start = {
      "ра",
      "Программа вполне рабочая, но ввиду того",
      "что",
      "шифр Виженера очень слаб, пользоваться е",
      "й не рекомендуется",
      "1 - генерация ключей",
      "2 - шифрование",
      "3 - дешифрование",
      "4 - выход",
      kPrompt,
  };
  EXPECT_TRUE(session.ExpectScreen(start, CursorPosition{kPromptWidth, 9}));
  session.Send("7\r");
  std::vector<std::string> after(start.begin() + 1, start.end() - 1);
  after.push_back(Prompt("7"));
  after.push_back(kPrompt);
  EXPECT_TRUE(session.ExpectScreen(after, CursorPosition{kPromptWidth, 9}));
}

TEST(MenuE2eTest, EndsWithCode129WhenTheTerminalHangsUp) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("12");
  ASSERT_TRUE(session.WaitRow(7, Prompt("12")));
  session.CloseMaster();
  // The program leads the terminal's session, so the kernel sends it SIGHUP.
  const ProgramEnd end = session.WaitExit(Milliseconds(2000));
  EXPECT_TRUE(end.ExitedWith(129) ||
              (end.kind == ProgramEnd::Kind::kSignalled && end.signal == SIGHUP))
      << end.Describe();
  EXPECT_EQ(session.Stdout(), "");
}

TEST(MenuE2eTest, AShellJobEndsPromptlyWhenItsTerminalInputEnds) {
  PtyOptions options = Options();
  options.as_shell_job = true;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  // A job is sent no SIGHUP: the program learns of the hang-up only from its reads, and must not
  // spin on them.
  session.CloseMaster();
  const ProgramEnd end = session.WaitExit(Milliseconds(2000));
  EXPECT_TRUE(end.ExitedWith(129)) << end.Describe();
  EXPECT_LT(end.cpu_seconds, 0.5);
  EXPECT_EQ(session.Stdout(), "");
}

// Whichever of the three stop signals is sent, the stop is by that signal, so that the shell
// names it, with the terminal's modes given back while stopped.
TEST(MenuE2eTest, StoppedFromOutsideItGivesTheModesBackAndRedrawsOnContinuing) {
  for (const int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop_signal));
    PtyOptions options = Options();
    options.as_shell_job = true;
    PtySession session(options);
    ASSERT_TRUE(AtFirstPrompt(session));
    session.Send("1");
    ASSERT_TRUE(session.WaitRow(7, Prompt("1")));
    session.Kill(stop_signal);
    const ProgramEnd stopped = session.WaitStopped();
    ASSERT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
    EXPECT_EQ(stopped.signal, stop_signal);
    EXPECT_TRUE(session.ModesRestored());
    // The shell writes over the screen while the program is stopped.
    session.WriteToTerminal("\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped\r\n$ fg\r\n");
    ASSERT_TRUE(session.WaitRow(0, "$ jobs"));
    session.Kill(SIGCONT);
    EXPECT_TRUE(
        session.ExpectScreen(BannerAnd({Prompt("1")}), CursorPosition{kPromptWidth + 1, 7}));
    // The typed character is still on the line.
    session.Send(
        "\x7f"
        "4\r");
    EXPECT_TRUE(
        session.ExpectScreen(BannerAnd({Prompt("4"), kClosing}), CursorPosition{kClosingWidth, 8}));
    session.Send("\r");
    ExpectEnded(session, 0, "");
  }
}

// A shell's bg, then fg: continued in the background, the program stops again by SIGTTOU as
// it takes the terminal back, with the terminal's modes as found and no turn of the processor
// spent asking again; brought to the foreground it redraws and goes on.
TEST(MenuE2eTest, ContinuedInTheBackgroundItWaitsStoppedUntilTheForeground) {
  PtyOptions options = Options();
  options.as_shell_job = true;
  PtySession session(options);
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("1");
  ASSERT_TRUE(session.WaitRow(7, Prompt("1")));
  session.Kill(SIGTSTP);
  ASSERT_EQ(session.WaitStopped().kind, ProgramEnd::Kind::kStopped);
  session.MoveToBackground();
  session.Kill(SIGCONT);
  const ProgramEnd stopped = session.WaitStopped();
  ASSERT_EQ(stopped.kind, ProgramEnd::Kind::kStopped) << stopped.Describe();
  EXPECT_EQ(stopped.signal, SIGTTOU);
  EXPECT_TRUE(session.ModesRestored());
  session.WriteToTerminal("\x1b[H\x1b[2J$ fg\r\n");
  ASSERT_TRUE(session.WaitRow(0, "$ fg"));
  session.MoveToForeground();
  session.Kill(SIGCONT);
  EXPECT_TRUE(session.ExpectScreen(BannerAnd({Prompt("1")}), CursorPosition{kPromptWidth + 1, 7}));
  session.Send(
      "\x7f"
      "4\r\r");
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(0)) << end.Describe();
  EXPECT_LT(end.cpu_seconds, 0.5);
}

TEST(MenuE2eTest, WithoutATerminalItSaysSoOnStandardErrorAndExitsWithOne) {
  PtyOptions options = Options();
  options.controlling_terminal = false;
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.StartError();
  const ProgramEnd end = session.WaitExit();
  EXPECT_TRUE(end.ExitedWith(1)) << end.Describe();
  const std::string& error = session.Stderr();
  EXPECT_THAT(error, StartsWith("vigenere: "));
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(error.back(), '\n');
  EXPECT_EQ(session.Stdout(), "");
}

// A terminal that says it cannot move its cursor is refused as no terminal is, in one line and
// before the terminal is touched; without any terminal that is what is said first. Any other
// TERM, or none, is drawn on.
TEST(MenuE2eTest, ADumbTerminalIsRefusedInOneLineUntouched) {
  struct Case {
    const char* term;  // the TERM entry: "TERM" alone leaves TERM unset
    bool controlling_terminal;
    const char* standard_error;  // null: the program starts
  };
  const Case cases[] = {
      {"TERM=dumb", true, "vigenere: this terminal cannot move its cursor (TERM=dumb)\n"},
      {"TERM=dumb", false,
       "vigenere: cannot open the terminal /dev/tty: No such device or address\n"},
      {"TERM", true, nullptr},
      {"TERM=dumber", true, nullptr},
      {"TERM=vt100", true, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.term) + (test.controlling_terminal ? "" : ", no terminal"));
    PtyOptions options = Options();
    options.environment = {test.term};
    options.controlling_terminal = test.controlling_terminal;
    PtySession session(options);
    ASSERT_TRUE(session.started()) << session.StartError();
    if (test.standard_error == nullptr) {
      EXPECT_TRUE(AtFirstPrompt(session));
      session.Send("4\r\r");
      ExpectEnded(session, 0, "");
      continue;
    }
    const ProgramEnd end = session.WaitExit();
    EXPECT_TRUE(end.ExitedWith(1)) << end.Describe();
    EXPECT_EQ(session.Stderr(), test.standard_error);
    EXPECT_EQ(session.Stdout(), "");
    if (test.controlling_terminal) {
      EXPECT_EQ(session.TerminalBytes(), "");
      EXPECT_TRUE(session.ModesRestored());
    }
  }
}

TEST(MenuE2eTest, DrawsOnTheNormalScreenInTheTerminalsOwnColours) {
  PtySession session(Options());
  ASSERT_TRUE(AtFirstPrompt(session));
  session.Send("4\r\r");
  ExpectEnded(session, 0, "");
  const std::string& bytes = session.TerminalBytes();
  EXPECT_THAT(bytes, HasSubstr("\x1b[2J"));                  // cleared at start...
  EXPECT_THAT(bytes, ::testing::Not(HasSubstr("\x1b[3J")));  // ...keeping the scrollback
  for (const char* alternate : {"\x1b[?1049", "\x1b[?1047", "\x1b[?47"}) {
    EXPECT_THAT(bytes, ::testing::Not(HasSubstr(alternate))) << Escaped(bytes);
  }
  EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*m"))) << Escaped(bytes);
}

TEST(MenuE2eTest, TheCAndPosixLocalesCountAsUtf8) {
  for (const char* locale : {"C", "POSIX", ""}) {
    SCOPED_TRACE(locale);
    PtyOptions options = Options();
    options.locale = locale;
    PtySession session(options);
    EXPECT_TRUE(AtFirstPrompt(session));
  }
}

// The text in another character set, by the system's own converter.
std::string Converted(std::string_view utf8, const char* charset) {
  iconv_t converter = iconv_open(charset, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(utf8);
  std::string out(in.size() * 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

TEST(MenuE2eTest, AKoi8rTerminalIsSentAndSendsKoi8r) {
  ScratchDirectory locales;
  const std::string make_locale =
      "localedef -i ru_RU -f KOI8-R " + locales.PathOf("ru_RU.KOI8-R") + " >/dev/null 2>&1";
  if (std::system(make_locale.c_str()) != 0) GTEST_SKIP() << "no KOI8-R locale can be made here";
  PtyOptions options = Options();
  options.locale = "ru_RU.KOI8-R";
  options.environment = {"LOCPATH=" + locales.path()};
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.StartError();
  std::size_t at = 0;
  for (const std::string& line : kBanner) {
    const std::string koi8r = Converted(line + "\r\n", "KOI8-R");
    ASSERT_FALSE(koi8r.empty());
    ASSERT_TRUE(session.WaitTerminalBytes(koi8r, at));
    at = session.TerminalBytes().find(koi8r, at) + koi8r.size();
  }
  ASSERT_TRUE(session.WaitTerminalBytes(Converted(kPrompt, "KOI8-R"), at));
  at = session.TerminalBytes().size();
  // A letter typed in KOI8-R comes back as itself, as one character of the line.
  const std::string letter = Converted("ж", "KOI8-R");
  session.Send(letter);
  ASSERT_TRUE(session.WaitTerminalBytes(letter, at));
  session.Send(
      "\x7f"
      "4\r");
  EXPECT_TRUE(session.WaitTerminalBytes(Converted(kClosing, "KOI8-R"), at));
  session.Send("\r");
  ExpectEnded(session, 0, "");
}

}  // namespace
}  // namespace e2e::vigenere
