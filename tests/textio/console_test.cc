// The console over a scripted terminal: how output is handed over, how typed lines feed the
// reads, the break stop, the hang-up and the run-time error report.
#include "textio/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_program.h"

namespace textio {
namespace {

using Writes = std::vector<std::string>;

// Shortens the conversion for the literals below, since the console's write calls take a ShortText
// and its ReadRestOfLine is compared with one.
text::ShortText Text(std::string_view bytes) { return text::ShortText(bytes); }

// A console on a 10 x 4 terminal.
class ConsoleTest : public ::testing::Test {
 protected:
  // Every test begins with a console that has been started, so its model already has the
  // terminal's size. Tests that build a second FakeProgram must make this call themselves.
  void SetUp() override { console.StartConsole(); }

  std::string Row(int row) const { return program.Row(row); }

  // Must stay the first field: the references below bind to its members, and fields are
  // initialized in the order of their declaration.
  fakes::FakeProgram program{{10, 4}};
  fakes::FakeTerminal& terminal = program.terminal;
  fakes::FakeProcess& process = program.process;
  IoState& io = program.io;
  Console& console = program.console;
};

// The start takes the size from the terminal and sends nothing to it, so the write counts in the
// other tests begin at zero.
TEST_F(ConsoleTest, StartSizesTheModelFromTheTerminal) {
  EXPECT_EQ(console.screen().columns(), 10);
  EXPECT_EQ(console.screen().rows(), 4);
  EXPECT_EQ(console.screen().attribute(), 0x07);
  EXPECT_TRUE(terminal.writes().empty());
}

// Five hand-overs come from five calls although the empty WriteText makes none, because the 200
// bytes go out as 128 and 72. An empty WriteLine still hands over its line end.
TEST_F(ConsoleTest, EveryWriteCallIsOneHandOverAndLongTextsGoOutIn128ByteParts) {
  console.WriteLine(Text("abc"));
  console.WriteText(Text(""));
  console.WriteText(text::ShortText(std::string(128, 'x')));
  console.WriteText(text::ShortText(std::string(200, 'y')));
  console.WriteLine(Text(""));
  const Writes& writes = terminal.writes();
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[0], "abc\r\n");
  // 10 columns: the renderer adds CR LF after every glyph in the last column.
  EXPECT_EQ(writes[1].size(), 128u + 12 * 2);
  // The x's ended in column 8, so two y's fill that line and the other 126 fill twelve more: 13
  // line ends, stopping in column 6.
  EXPECT_EQ(writes[2].size(), 128u + 13 * 2);
  // From column 6 four glyphs fill the line and 68 remain, which fill six more lines: 7 line ends.
  EXPECT_EQ(writes[3].size(), 72u + 7 * 2);
  EXPECT_EQ(writes[4], "\r\n");
  EXPECT_EQ(console.screen().cursor(), (CursorPosition{0, 3}));
}

TEST_F(ConsoleTest, ClearScreenHomesAndErases) {
  console.WriteText(Text("abc"));
  console.ClearScreen();
  EXPECT_EQ(terminal.writes().back(), fakes::kClearMark);
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(console.screen().cursor(), (CursorPosition{0, 0}));
}

// Key 8 is Backspace: it takes the 2 back with an echo of its own, so the line that Enter
// completes is 13.
TEST_F(ConsoleTest, TypedKeysAreEchoedOneHandOverEachAndReachTheReadOnlyAfterEnter) {
  terminal.Type("12").Press(8).Type("3").Enter();
  EXPECT_EQ(console.ReadNumber(), 13);
  EXPECT_EQ(terminal.writes(), (Writes{"1", "2", "\b \b", "3", "\r\n"}));
  EXPECT_EQ(Row(0), "13");
}

// An empty line and a blank one are passed over, and the output holds nothing but the echo of the
// typed keys.
TEST_F(ConsoleTest, ReadNumberTakesNewLinesWithoutAPrompt) {
  terminal.Enter().Type("  ").Enter().TypeLine("7");
  EXPECT_EQ(console.ReadNumber(), 7);
  EXPECT_EQ(terminal.output(), "\r\n  \r\n7\r\n");
  EXPECT_EQ(terminal.keys_left(), 0u);
}

// ReadNumber leaves " rest" in the line, SkipLine drops it with the line end, and only then does
// ReadRestOfLine need a new line from the keyboard.
TEST_F(ConsoleTest, ReadsShareTheLine) {
  terminal.TypeLine("1 rest").TypeLine("key line");
  EXPECT_EQ(console.ReadNumber(), 1);
  console.SkipLine();
  EXPECT_EQ(console.ReadRestOfLine(), Text("key line"));
  // The line end stays unread: a further read of the rest is empty at once.
  EXPECT_EQ(console.ReadRestOfLine(), Text(""));
  EXPECT_EQ(io.PendingIoCode, 0);
}

// After the 2 only the line end is left, which counts as an empty rest. The second line stays in
// the terminal: ten characters and Enter make the 11 keys.
TEST_F(ConsoleTest, ReadRestOfLineRightAfterANumberIsEmptyWithoutWaiting) {
  terminal.TypeLine("2").TypeLine("never read");
  EXPECT_EQ(console.ReadNumber(), 2);
  EXPECT_EQ(console.ReadRestOfLine(), Text(""));
  EXPECT_EQ(terminal.keys_left(), 11u);
}

// Key 6 is Ctrl-F, which recalls the previous line from the current position on: the J replaces
// the h, and "ello" follows. SkipLine has to consume the first line before there is a previous
// one.
TEST_F(ConsoleTest, RecallKeysBringBackThePreviousConsoleLine) {
  terminal.TypeLine("hello").Type("J").Press(6).Enter();
  console.SkipLine();
  EXPECT_EQ(console.ReadRestOfLine(), Text("Jello"));
}

// The pending 106 blocks all three reads and both kinds of write. The counts are taken after the
// failed read, so its own echo and keys do not matter, and the line with the 5 is never fetched.
TEST_F(ConsoleTest, MalformedNumberLeaves106AndLaterReadsAndWritesDoNothing) {
  terminal.TypeLine("2x").TypeLine("5");
  EXPECT_EQ(console.ReadNumber(), 0);
  EXPECT_EQ(io.PendingIoCode, 106);
  const std::size_t writes = terminal.writes().size();
  const int keys = terminal.keys_read();
  EXPECT_EQ(console.ReadNumber(), 0);
  console.SkipLine();
  EXPECT_EQ(console.ReadRestOfLine(), Text(""));
  console.WriteLine(Text("hidden"));
  console.WriteText(Text("hidden"));
  console.WriteLine(Text("hidden"), Text("too"));
  EXPECT_EQ(terminal.writes().size(), writes);
  EXPECT_EQ(terminal.keys_read(), keys);
}

struct ReportCase {
  int code;
  CheckSite site;
  std::string_view report;
  int exit_code;
};

// The code is reported and returned by its low byte: 300 - 256 gives 044 and exit code 44, while
// 256 gives 000 and 0. The code is padded to three decimal digits, each half of the site to four
// hexadecimal ones.
TEST_F(ConsoleTest, RunTimeErrorReports) {
  const ReportCase cases[] = {
      {106, {0x0001, 0x0040}, "Runtime error 106 at 0001:0040.\r\n", 106},
      {2, {0x0002, 0x0060}, "Runtime error 002 at 0002:0060.\r\n", 2},
      {101, {0xABCD, 0x00EF}, "Runtime error 101 at ABCD:00EF.\r\n", 101},
      {300, {0x0000, 0xFFFF}, "Runtime error 044 at 0000:FFFF.\r\n", 44},
      {256, {0x0010, 0x0001}, "Runtime error 000 at 0010:0001.\r\n", 0},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.code);
    // A program of its own for each case, so that the output and events compared below come from
    // one stop alone.
    fakes::FakeProgram stopped({10, 4});
    stopped.console.StartConsole();
    EXPECT_EQ(stopped.Run([&] { stopped.console.RunTimeErrorStop(c.code, c.site); }), c.exit_code);
    EXPECT_EQ(stopped.process.standard_output, c.report);
    // The terminal is given back before the report is written.
    EXPECT_EQ(stopped.process.events, (std::vector<std::string>{"release", "output", "exit"}));
  }
}

// The first call returns because no code is pending, and so needs no Run around it. The second
// ends the program, and its report goes to the standard output, not through the terminal.
TEST_F(ConsoleTest, CheckStopsOnlyWhenACodeIsPending) {
  console.Check({1, 0x10});
  EXPECT_EQ(process.exit_code, std::nullopt);
  io.PendingIoCode = 5;
  EXPECT_EQ(program.Run([&] { console.Check({3, 0x20}); }), 5);
  EXPECT_EQ(process.standard_output, "Runtime error 005 at 0003:0020.\r\n");
  EXPECT_TRUE(terminal.writes().empty());
}

TEST_F(ConsoleTest, EndProgramExitsWithTheCodeAndNoReport) {
  EXPECT_EQ(program.Run([&] { console.EndProgram(0); }), 0);
  EXPECT_EQ(process.standard_output, "");
}

// The keys typed behind the break are discarded, so none are left. The stop exits with 255 and,
// unlike a run-time error, writes no report.
TEST_F(ConsoleTest, BreakKeyWhileTypingStopsAtOnceBehindTheTypedCharacters) {
  terminal.Type("ab").Break().TypeLine("never");
  EXPECT_EQ(program.Run([&] { static_cast<void>(console.ReadNumber()); }), 255);
  EXPECT_EQ(terminal.writes(), (Writes{"a", "b", "^C\r\n"}));
  EXPECT_EQ(Row(0), "ab^C");
  EXPECT_EQ(console.screen().cursor(), (CursorPosition{0, 1}));
  EXPECT_EQ(terminal.discard_calls(), 1);
  EXPECT_EQ(terminal.keys_left(), 0u);
  EXPECT_EQ(process.standard_output, "");
}

// The 2 is read but not echoed, as the flag is looked at between the two. The stop also clears the
// flag.
TEST_F(ConsoleTest, BreakFlagIsTestedAfterEveryKeyRead) {
  // A break that arrives with a key stops before the key is echoed; ignored keys count too.
  for (const bool ignored_key : {false, true}) {
    SCOPED_TRACE(ignored_key);
    fakes::FakeProgram reading({10, 4});
    reading.console.StartConsole();
    fakes::FakeTerminal& keys = reading.terminal;
    keys.Type("1").RaiseBreakWithNextKey();
    if (ignored_key) {
      keys.NoCharacter();
    } else {
      keys.Type("2");
    }
    keys.Enter();
    EXPECT_EQ(reading.Run([&] { static_cast<void>(reading.console.ReadNumber()); }), 255);
    EXPECT_EQ(keys.writes(), (Writes{"1", "^C\r\n"}));
    EXPECT_FALSE(keys.break_flag());
  }
}

TEST_F(ConsoleTest, BreakFlagIsTestedAfterEveryHandOver) {
  // The break comes during the first of two 128-byte parts: the second never goes out.
  terminal.RaiseBreakAfterWrite(1);
  EXPECT_EQ(program.Run([&] { console.WriteText(text::ShortText(std::string(200, 'y'))); }), 255);
  ASSERT_EQ(terminal.writes().size(), 2u);
  // 128 bytes end in column 8: the C fills the last column and wraps before the CR LF.
  EXPECT_EQ(terminal.writes()[1], "^C\r\n\r\n");
  EXPECT_EQ(terminal.discard_calls(), 1);
}

// The second write is the echo of b, which has already gone out when the break is seen; c is never
// echoed.
TEST_F(ConsoleTest, BreakDuringAnEchoStopsBehindIt) {
  terminal.RaiseBreakAfterWrite(2);
  terminal.TypeLine("abc");
  EXPECT_EQ(program.Run([&] { console.SkipLine(); }), 255);
  EXPECT_EQ(terminal.writes(), (Writes{"a", "b", "^C\r\n"}));
}

// The keys run out before an Enter completes the line. The read cannot return a number from the
// unfinished 12, so the program ends with 129 and no report.
TEST_F(ConsoleTest, EndOfConsoleInputEndsTheProgramAsAHangUp) {
  terminal.Type("12");
  EXPECT_EQ(program.Run([&] { static_cast<void>(console.ReadNumber()); }), 129);
  EXPECT_EQ(process.standard_output, "");
}

// The first write succeeds and the second fails, which ends the program with the same 129 as the
// end of input.
TEST_F(ConsoleTest, AWriteToAGoneTerminalEndsTheProgramAsAHangUp) {
  terminal.FailWritesFrom(2);
  console.WriteText(Text("fine"));
  EXPECT_EQ(program.Run([&] { console.WriteText(Text("lost")); }), 129);
  EXPECT_EQ(process.standard_output, "");
}

// The repaint is one hand-over that includes the 4 already echoed and puts the cursor behind it,
// at column 6 + 1 = 7. The line being typed survives, so Enter still completes it as 4.
TEST_F(ConsoleTest, RedrawAfterAResumeRepaintsTheModelAndGoesOnWaiting) {
  console.WriteText(Text("menu: "));
  terminal.Type("4").Redraw().Enter();
  EXPECT_EQ(console.ReadNumber(), 4);
  EXPECT_EQ(terminal.writes(), (Writes{"menu: ", "4", "<redraw>menu: 4\n<cursor 7,0>", "\r\n"}));
}

}  // namespace
}  // namespace textio
