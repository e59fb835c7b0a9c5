// The console as the program's terminal, on a real console, a windowless one of the test's own:
// the keys that the console's key events give, the modes taken and given back, the screen it
// finds, the break through the control handler, and the console layer shown on it.
#include "host/windows/terminal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/windows/signals.h"
#include "tests/support/fake_process.h"
#include "tests/support/windows/faulty_system_calls.h"
#include "tests/support/windows/test_console.h"
#include "text/short_text.h"
#include "textio/console.h"
#include "textio/io_state.h"
#include "textio/screen.h"

namespace host {
namespace {

using windows_test::Call;
using windows_test::ConsoleHandles;
using windows_test::Effect;
using windows_test::ExpectConsoleShows;
using windows_test::FaultyCalls;
using windows_test::InputModeOf;
using windows_test::kUsersInputMode;

// Key events as the console reports them.
INPUT_RECORD Key(WORD virtual_key, wchar_t character, DWORD state = 0, WORD repeat = 1,
                 bool down = true) {
  // Zeroed first, so the fields left unset, such as the scan code, are 0 in every record: a key is
  // told here by its virtual key, character and control state alone.
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}
// Control state 0 and a count of 1, with the key up. The character still travels with the record,
// which the Alt-keypad case needs: there the release of Alt brings the letter.
INPUT_RECORD Release(WORD virtual_key, wchar_t character) {
  return Key(virtual_key, character, 0, 1, false);
}
INPUT_RECORD Focus() {
  INPUT_RECORD record{};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  return record;
}
INPUT_RECORD Mouse() {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  return record;
}
INPUT_RECORD Menu() {
  INPUT_RECORD record{};
  record.EventType = MENU_EVENT;
  record.Event.MenuEvent.dwCommandId = 1;
  return record;
}
// Only reports a size. Posting the record does not resize the console, so the screen tests are not
// affected by it.
INPUT_RECORD WindowSize() {
  INPUT_RECORD record{};
  record.EventType = WINDOW_BUFFER_SIZE_EVENT;
  record.Event.WindowBufferSizeEvent.dwSize = {40, 10};
  return record;
}

constexpr KeyEvent Character(std::uint8_t code) { return {KeyEvent::Kind::kCharacter, code}; }
constexpr KeyEvent kNoCharacter{KeyEvent::Kind::kNoCharacter, 0};
constexpr KeyEvent kBreak{KeyEvent::Kind::kBreak, 0};

// Written after each case's events: the keys up to it are the case's.
const INPUT_RECORD kEndOfCase = Key('Z', L'~');
// '~' is the same byte in ASCII and in code page 866. No case may type it as a key of its own,
// since reading would stop there and leave the rest for the next case.
constexpr KeyEvent kEndOfCaseKey = Character('~');

// Adds to the end of the console's input, behind whatever is still unread, so keys come out in the
// order of the calls. A failed ASSERT leaves this helper only; the test that called it goes on.
void Type(const ConsoleHandles& console, const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(console.input, records.data(), static_cast<DWORD>(records.size()),
                                 &written));
  ASSERT_EQ(written, records.size());
}

// The keys read up to the end of the case, that one left out.
std::vector<KeyEvent> KeysUpToEndOfCase(WindowsTerminal& terminal) {
  std::vector<KeyEvent> keys;
  // The bound ends the loop even if the mark never comes, for instance while an untaken break is
  // returned by each read. A hang-up ends it too and is not recorded, so it shows up as missing
  // keys.
  for (int i = 0; i < 100; ++i) {
    const KeyEvent key = terminal.ReadKey();
    if (key == kEndOfCaseKey || key.kind == KeyEvent::Kind::kHangUp) break;
    keys.push_back(key);
  }
  return keys;
}

// Turns keys into text so that a failed comparison prints both lists legibly. Codes are decimal:
// '4' and then Enter give "[52][13]", and no keys give the empty string.
std::string Describe(const std::vector<KeyEvent>& keys) {
  std::string text;
  for (const KeyEvent& key : keys) {
    switch (key.kind) {
      case KeyEvent::Kind::kCharacter:
        text += "[" + std::to_string(key.code) + "]";
        break;
      case KeyEvent::Kind::kNoCharacter:
        text += "[none]";
        break;
      case KeyEvent::Kind::kBreak:
        text += "[break]";
        break;
      case KeyEvent::Kind::kHangUp:
        text += "[hang-up]";
        break;
      case KeyEvent::Kind::kRedraw:
        text += "[redraw]";
        break;
    }
  }
  return text;
}

// `terminal` is declared after `console` and so is destroyed before it. Opening is left to each
// test, because some must prepare the console's input, cursor or colours before the terminal looks
// at them.
class WindowsTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(console.input, INVALID_HANDLE_VALUE);
    // The tests share one console, whose input outlives a test: events left unread by one would be
    // read as the first keys of the next.
    FlushConsoleInputBuffer(console.input);
    // A known starting mode, which the tests of restoring compare against.
    ASSERT_TRUE(SetConsoleMode(console.input, kUsersInputMode));
    // The control handler is a plain function that is given no terminal, so a break it raised can
    // outlast the test that raised it. Left untaken, it would come out of ReadKey ahead of the
    // keys.
    static_cast<void>(terminal.TakeBreak());
  }

  // Both calls give a true value on failure, hence ASSERT_FALSE. Anything the terminal is to find
  // at its start has to be set up before this call.
  void Open() {
    ASSERT_FALSE(terminal.Open());
    ASSERT_FALSE(terminal.EnterRawMode());
  }

  // Asks the console itself, not the terminal, so the tests see what was really set.
  [[nodiscard]] DWORD InputMode() const { return InputModeOf(console); }

  ConsoleHandles console;
  WindowsTerminal terminal;
};

TEST_F(WindowsTerminalTest, KeyEventsGiveTheLineInputsKeys) {
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> events;
    std::vector<KeyEvent> keys;
  };
  // Each row lists the events and the keys they must give; the counts may differ. In the
  // Alt-keypad row four events give three keys: the presses of Alt and of the digit are each no
  // character, the digit's release is nothing, and the release of Alt carries the letter, 0x86. In
  // the repeat row counts of 3, 2 and 0 give three, two and one key, so a count of 0 still is one
  // press.
  const std::vector<Case> cases = {
      // the editing keys, by their virtual keys whatever character comes with them
      {"Enter",
       {Key(VK_RETURN, L'\r'), Key(VK_RETURN, 0), Key(VK_RETURN, L'\n', LEFT_CTRL_PRESSED)},
       {Character(13), Character(13), Character(13)}},
      {"Backspace",
       {Key(VK_BACK, L'\b'), Key(VK_BACK, 0x7F, LEFT_CTRL_PRESSED)},
       {Character(8), Character(8)}},
      {"Esc, also without a character",
       {Key(VK_ESCAPE, 0x1B), Key(VK_ESCAPE, 0)},
       {Character(27), Character(27)}},
      // Ctrl with a letter: its control code, whatever the layout attached
      {"Ctrl-A, Ctrl-D, Ctrl-F, Ctrl-S",
       {Key('A', 1, LEFT_CTRL_PRESSED), Key('D', 4, RIGHT_CTRL_PRESSED),
        Key('F', 0, LEFT_CTRL_PRESSED), Key('S', 19, LEFT_CTRL_PRESSED | SHIFT_PRESSED)},
       {Character(1), Character(4), Character(6), Character(19)}},
      {"Ctrl-C is code 3, which the line input ignores",
       {Key('C', 3, LEFT_CTRL_PRESSED)},
       {Character(3)}},
      {"other control characters as themselves",
       {Key(VK_TAB, L'\t'), Key(VK_OEM_4, 0x1B, LEFT_CTRL_PRESSED)},
       {Character(9), Character(27)}},
      // characters, as code page 866 bytes
      {"ASCII",
       {Key('A', L'a'), Key('A', L'A', SHIFT_PRESSED), Key(VK_SPACE, L' '), Key('1', L'!')},
       {Character('a'), Character('A'), Character(' '), Character('!')}},
      {"Cyrillic and symbols",
       {Key('F', L'\u0430'), Key(VK_OEM_1, L'\u0416'), Key(VK_OEM_3, L'\u0451'), Key(0, L'\u2592'),
        Key(0, L'\u00B0'), Key(0, L'\u00A0')},
       {Character(0xA0), Character(0x86), Character(0xF1), Character(0xB1), Character(0xF8),
        Character(0xFF)}},
      {"AltGr, reported as Ctrl with Alt, types characters",
       {Key('Q', L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
        Key('E', L'\u20AC', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
        Key('A', 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED)},
       {Character('@'), kNoCharacter, kNoCharacter}},
      {"a number typed on the keypad with Alt held",
       {Key(VK_MENU, 0, LEFT_ALT_PRESSED), Key(VK_NUMPAD1, 0, LEFT_ALT_PRESSED),
        Release(VK_NUMPAD1, 0), Release(VK_MENU, L'\u0416')},
       {kNoCharacter, kNoCharacter, Character(0x86)}},
      // keys without a character code
      {"Alt with a key",
       {Key('X', L'x', LEFT_ALT_PRESSED), Key(VK_RETURN, L'\r', RIGHT_ALT_PRESSED),
        Key(VK_BACK, L'\b', LEFT_ALT_PRESSED), Key(VK_ESCAPE, 0x1B, LEFT_ALT_PRESSED)},
       {kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter}},
      {"arrows, function keys and the shift keys",
       {Key(VK_LEFT, 0, ENHANCED_KEY), Key(VK_UP, 0, ENHANCED_KEY), Key(VK_F1, 0),
        Key(VK_F12, 0, SHIFT_PRESSED), Key(VK_SHIFT, 0, SHIFT_PRESSED),
        Key(VK_CONTROL, 0, LEFT_CTRL_PRESSED), Key(VK_CANCEL, 3, LEFT_CTRL_PRESSED)},
       {kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter,
        kNoCharacter}},
      {"characters code page 866 lacks, or shows only as pictures",
       {Key(0, L'\u00E9'), Key(0, L'\u20AC'), Key(0, L'\u263A'), Key(0, L'\u2302'), Key(0, 0x7F),
        Key(0, 0xD83D), Key(0, 0xDE00)},
       {kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter,
        kNoCharacter}},
      // repeat counts and events that are no key press
      {"a repeat count of n is n keys",
       {Key('B', L'b', 0, 3), Key(VK_BACK, L'\b', 0, 2), Key('C', L'c', 0, 0)},
       {Character('b'), Character('b'), Character('b'), Character(8), Character(8),
        Character('c')}},
      {"releases are nothing",
       {Release('A', L'a'), Release(VK_RETURN, L'\r'), Key('D', L'd')},
       {Character('d')}},
      {"focus, size, mouse and menu events are nothing",
       {Focus(), WindowSize(), Mouse(), Menu(), Key('E', L'e')},
       {Character('e')}},
  };
  // Opened once for all the cases, so each must be read up to its end mark before the next one is
  // typed.
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<INPUT_RECORD> events = c.events;
    events.push_back(kEndOfCase);
    Type(console, events);
    EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), Describe(c.keys));
  }
}

TEST_F(WindowsTerminalTest, KeysTypedBeforeTheStartAreKept) {
  // Typed before the terminal opens: taking the console over must not flush its input, or '4' and
  // Enter would be lost.
  Type(console, {Key('4', L'4'), Key(VK_RETURN, L'\r'), kEndOfCase});
  Open();
  EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), Describe({Character('4'), Character(13)}));
}

TEST_F(WindowsTerminalTest, TheProgramsModesAreTakenAndGivenBack) {
  Open();
  const DWORD taken = InputMode();
  // With processed input on, the system would turn Ctrl-C into a control event instead of key code
  // 3; with line input or echo on, the console would hold keys back until Enter or draw them
  // itself.
  EXPECT_EQ(taken & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  // Quick edit and insert mode are the user's.
  EXPECT_EQ(taken & (ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE),
            ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE);
  terminal.RestoreModes();
  // ENABLE_EXTENDED_FLAGS only says that the insert and quick edit bits count, so it is masked out
  // on both sides and the modes proper are compared.
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
  // Idempotent: a second restore changes nothing, a user's later change stays.
  ASSERT_TRUE(SetConsoleMode(console.input, ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
  terminal.RestoreModes();
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, DWORD{ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT});
}

TEST_F(WindowsTerminalTest, TheModesComeBackWhenTheTerminalGoesAndFromTheHandlersPath) {
  {
    // Nothing restores the modes by name here: the end of the block destroys `other`, and that
    // alone must bring them back.
    WindowsTerminal other;
    ASSERT_FALSE(other.Open());
    ASSERT_FALSE(other.EnterRawMode());
  }
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
  Open();
  // Called through the class, with no object, as code that has no terminal at hand must call it.
  WindowsTerminal::RestoreModes();
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
}

// Raises `event` at the control handler from another thread while the test waits for a key.
std::thread RaiseSoon(DWORD event) {
  // `event` is captured by value because RaiseSoon returns before the thread uses it. The caller
  // must join the thread: destroying a std::thread that is still joinable ends the process.
  return std::thread([event] {
    // Gives the caller time to be waiting in ReadKey. If the event comes earlier the result is the
    // same, as the break stays set until it is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(OnConsoleControl(event));
  });
}

TEST_F(WindowsTerminalTest, CtrlBreakAndCtrlCAtTheHandlerWakeTheWaitAsTheBreak) {
  Open();
  for (DWORD event : {DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_C_EVENT}}) {
    SCOPED_TRACE(event);
    std::thread raiser = RaiseSoon(event);
    EXPECT_EQ(terminal.ReadKey(), kBreak);
    raiser.join();
    // The flag stays until it is taken, ahead of every key.
    Type(console, {Key('A', L'a')});
    // The 'a' is already waiting, yet the break comes first and again: ReadKey reports it without
    // clearing it. Only TakeBreak clears it, which is why the second call below gives false.
    EXPECT_EQ(terminal.ReadKey(), kBreak);
    EXPECT_TRUE(terminal.TakeBreak());
    EXPECT_FALSE(terminal.TakeBreak());
    Type(console, {kEndOfCase});
    // The 'a' typed while the break stood was held back, not dropped.
    EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), Describe({Character('a')}));
  }
  // Events the program does not handle are left to the next handler.
  EXPECT_FALSE(OnConsoleControl(CTRL_CLOSE_EVENT + 100));
}

TEST_F(WindowsTerminalTest, CtrlCRaisedOnTheConsoleReachesTheHandler) {
  Open();
  // The other break tests call the handler directly. Here it is registered, so that the event
  // travels through the system, which runs the handler on a thread of its own.
  ASSERT_TRUE(SetConsoleCtrlHandler(OnConsoleControl, TRUE));
  // Group 0 means every process that shares this console, the test itself among them.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(terminal.ReadKey(), kBreak);
  EXPECT_TRUE(terminal.TakeBreak());
  // Unregistered again, so that the later tests run without it.
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

// A console read that fails, or gives no event although one was counted, is the end of the
// input, for ever, as a hang-up is on POSIX: the program then ends with 129 instead of asking
// again. Keys read before it still come first. (Wine never tells its console's readers that the
// terminal beneath hung up: there the wait goes on.)
TEST_F(WindowsTerminalTest, AConsoleReadThatFailsOrGivesNothingIsTheEndOfTheInput) {
  struct Case {
    const char* what;
    Call call;
    Effect effect;
  };
  const Case cases[] = {
      {"the wait fails", Call::kWaitForObjects, Effect::kFail},
      {"the count fails", Call::kCountInputEvents, Effect::kFail},
      {"the read fails", Call::kReadInput, Effect::kFail},
      {"the read gives nothing", Call::kReadInput, Effect::kReadNothing},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    FlushConsoleInputBuffer(console.input);
    WindowsTerminal failing(FaultyCalls::Table());
    Type(console, {Key('A', L'a', 0, 2)});
    ASSERT_FALSE(failing.Open());
    ASSERT_FALSE(failing.EnterRawMode());
    EXPECT_EQ(failing.ReadKey(), Character('a'));
    FaultyCalls::Add({.call = row.call, .effect = row.effect, .error = ERROR_INVALID_HANDLE});
    Type(console, {Key('B', L'b')});
    EXPECT_EQ(failing.ReadKey(), Character('a')) << "the key owed by the repeat count";
    EXPECT_EQ(failing.ReadKey().kind, KeyEvent::Kind::kHangUp);
    EXPECT_EQ(failing.ReadKey().kind, KeyEvent::Kind::kHangUp) << "for ever";
  }
}

TEST_F(WindowsTerminalTest, DiscardingDropsTypedKeysAndARepeatLeft) {
  Open();
  Type(console, {Key('A', L'a', 0, 5), Key('B', L'b')});
  // One read uses up one of the five presses, so four of 'a' and then 'b' are outstanding. A
  // discard that missed the repeat would show "[97]" four times below.
  EXPECT_EQ(terminal.ReadKey(), Character('a'));
  terminal.DiscardPendingKeys();
  Type(console, {kEndOfCase});
  EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), "");
}

TEST_F(WindowsTerminalTest, TheScreenIsTheWindowAtStartInTheColoursUnderTheCursor) {
  const CONSOLE_SCREEN_BUFFER_INFO info = console.Info();
  // Cursor positions count from the top of the screen buffer, not of the window, so the window's
  // top is added to reach its third row.
  const COORD cursor{3, static_cast<SHORT>(info.srWindow.Top + 2)};
  ASSERT_TRUE(SetConsoleCursorPosition(console.output, cursor));
  DWORD written = 0;
  // Colours a single cell and leaves the console's current attribute alone, so 0x2E can only be
  // found by reading the cell under the cursor.
  ASSERT_TRUE(FillConsoleOutputAttribute(console.output, 0x2E, 1, cursor, &written));
  Open();
  const SMALL_RECT& window = info.srWindow;
  // The window's edges are inclusive: a window from column 0 to 79 has 80 columns.
  EXPECT_EQ(terminal.Size().columns, window.Right - window.Left + 1);
  EXPECT_EQ(terminal.Size().rows, window.Bottom - window.Top + 1);
  EXPECT_EQ(terminal.TextAttribute(), 0x2E);
}

// The whole console layer over the real console: the clear at start, text, a scroll and the
// break stop, each shown as the model holds it.
TEST_F(WindowsTerminalTest, TheConsoleLayerShowsItsModelOnTheRealConsole) {
  // The model's top left is the window's at start.
  const SMALL_RECT window = console.Info().srWindow;
  // Taken before the console layer starts, and kept for every comparison, since the model is drawn
  // at this fixed place in the buffer.
  const COORD origin{window.Left, window.Top};
  Open();
  // Stands in for the real process: its end arrives as a ProgramExit exception, which lets the
  // test go on and look at the screen.
  fakes::FakeProcess process;
  textio::IoState io;
  textio::Console text_console(terminal, process, io);
  text_console.StartConsole();
  text_console.ClearScreen();
  ExpectConsoleShows(console, origin, text_console.screen());
  text_console.WriteLine(text::ShortText("\x8F\xE0\xA8\xA2\xA5\xE2, \x01 world"));
  // As many lines as the screen has rows, after one line already written: on 25 rows that makes 26
  // line ends, so the text must scroll.
  for (int line = 0; line < terminal.Size().rows; ++line) {
    text_console.WriteLine(text::ShortText(std::to_string(line)));
  }
  text_console.WriteText(text::ShortText("> "));
  ExpectConsoleShows(console, origin, text_console.screen());

  // A typed line is echoed; then the break, from the handler, stops the wait for the next one.
  Type(console, {Key('7', L'7'), Key(VK_RETURN, L'\r')});
  EXPECT_EQ(text_console.ReadNumber(), 7);
  std::thread raiser = RaiseSoon(CTRL_BREAK_EVENT);
  try {
    static_cast<void>(text_console.ReadNumber());
    // Reached only if ReadNumber returned in spite of the break.
    ADD_FAILURE() << "the break did not stop the program";
  } catch (const fakes::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 255);
  }
  // The exception is caught above, so the join is reached on that path as well.
  raiser.join();
  // The stop itself must leave the console and the model in step too.
  ExpectConsoleShows(console, origin, text_console.screen());
}

}  // namespace
}  // namespace host
