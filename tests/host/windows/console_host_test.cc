// The console host on a real console, a windowless one of the test's own: what the renderer
// draws, cell by cell with cursor and attributes, against the screen model; the keys that the
// console's key events give; the modes taken and given back; the break through the control
// handler.
#include <gtest/gtest.h>

#include <cstdlib>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/windows/file_system.h"
#include "host/windows/process.h"
#include "host/windows/renderer.h"
#include "host/windows/signals.h"
#include "host/windows/terminal.h"
#include "tests/support/fake_process.h"
#include "text/cp866.h"
#include "text/short_text.h"
#include "textio/console.h"
#include "textio/io_state.h"
#include "textio/screen.h"

namespace host {
namespace {

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The test's handles on its console, closed when it ends.
class ConsoleHandles {
 public:
  ConsoleHandles() : input(OpenConsole(L"CONIN$")), output(OpenConsole(L"CONOUT$")) {}
  ~ConsoleHandles() {
    CloseHandle(input);
    CloseHandle(output);
  }
  ConsoleHandles(const ConsoleHandles&) = delete;
  ConsoleHandles& operator=(const ConsoleHandles&) = delete;

  [[nodiscard]] CONSOLE_SCREEN_BUFFER_INFO Info() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    return info;
  }

  HANDLE input;
  HANDLE output;
};

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Every cell of the rectangle that differs from the expected character and attribute, one line
// each: empty when the console shows what was expected.
template <typename Expected>
std::string Differences(HANDLE output, SMALL_RECT rectangle, Expected expected) {
  const int columns = rectangle.Right - rectangle.Left + 1;
  const int rows = rectangle.Bottom - rectangle.Top + 1;
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns * rows));
  SMALL_RECT region = rectangle;
  if (!ReadConsoleOutputW(output, cells.data(),
                          {static_cast<SHORT>(columns), static_cast<SHORT>(rows)}, {0, 0},
                          &region)) {
    return "the console's cells cannot be read: error " + std::to_string(GetLastError());
  }
  std::string differences;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const CHAR_INFO& cell = cells[static_cast<std::size_t>(row * columns + column)];
      const auto [character, attribute] = expected(column, row);
      if (cell.Char.UnicodeChar != character || (cell.Attributes & 0xFF) != attribute) {
        differences += "column " + std::to_string(column) + " row " + std::to_string(row) + ": U+" +
                       Hex(cell.Char.UnicodeChar, 4) + " in " + Hex(cell.Attributes & 0xFF, 2) +
                       ", expected U+" + Hex(character, 4) + " in " + Hex(attribute, 2) + "\n";
      }
    }
  }
  return differences;
}

struct ExpectedCell {
  wchar_t character;
  unsigned attribute;
};

// The console shows the model at `origin`: every cell as its glyph in its attribute, and the
// cursor on the model's.
void ExpectConsoleShows(const ConsoleHandles& console, COORD origin, const textio::Screen& screen) {
  const SMALL_RECT model{origin.X, origin.Y, static_cast<SHORT>(origin.X + screen.columns() - 1),
                         static_cast<SHORT>(origin.Y + screen.rows() - 1)};
  EXPECT_EQ(Differences(console.output, model,
                        [&](int column, int row) {
                          const Cell& cell = screen.At(column, row);
                          return ExpectedCell{
                              static_cast<wchar_t>(text::kCp866Glyphs[cell.character]),
                              cell.attribute};
                        }),
            "");
  const COORD cursor = console.Info().dwCursorPosition;
  EXPECT_EQ(cursor.X - origin.X, screen.cursor().column);
  EXPECT_EQ(cursor.Y - origin.Y, screen.cursor().row);
}

// What the renderer draws, against the model, on a 6 x 4 model in the middle of a 12 x 8 patch
// of marks that must stay as they are.
class ConsoleRendererTest : public ::testing::Test {
 protected:
  static constexpr COORD kPatch{2, 3};
  static constexpr int kPatchColumns = 12;
  static constexpr int kPatchRows = 8;
  static constexpr COORD kOrigin{5, 5};
  static constexpr wchar_t kMark = L'#';
  static constexpr WORD kMarkAttribute = 0x4F;
  static constexpr std::uint8_t kModelAttribute = 0x1E;

  void SetUp() override {
    ASSERT_NE(console.output, INVALID_HANDLE_VALUE);
    for (SHORT row = 0; row < kPatchRows; ++row) {
      const COORD start{kPatch.X, static_cast<SHORT>(kPatch.Y + row)};
      DWORD written = 0;
      FillConsoleOutputCharacterW(console.output, kMark, kPatchColumns, start, &written);
      FillConsoleOutputAttribute(console.output, kMarkAttribute, kPatchColumns, start, &written);
    }
  }

  // The marks around the model are all still there.
  void ExpectPatchAroundModelKept() {
    const SMALL_RECT patch{kPatch.X, kPatch.Y, static_cast<SHORT>(kPatch.X + kPatchColumns - 1),
                           static_cast<SHORT>(kPatch.Y + kPatchRows - 1)};
    EXPECT_EQ(Differences(console.output, patch,
                          [&](int column, int row) {
                            const int model_column = kPatch.X + column - kOrigin.X;
                            const int model_row = kPatch.Y + row - kOrigin.Y;
                            if (model_column >= 0 && model_column < screen.columns() &&
                                model_row >= 0 && model_row < screen.rows()) {
                              const Cell& cell = screen.At(model_column, model_row);
                              return ExpectedCell{
                                  static_cast<wchar_t>(text::kCp866Glyphs[cell.character]),
                                  cell.attribute};
                            }
                            return ExpectedCell{kMark, kMarkAttribute};
                          }),
              "");
  }

  bool Show() {
    const bool shown = renderer.Show({screen.changes(), screen.Image()});
    screen.ForgetChanges();
    return shown;
  }

  ConsoleHandles console;
  textio::Screen screen{6, 4, kModelAttribute};
  ConsoleRenderer renderer{console.output, kOrigin};
};

// One step of a case: bytes put through the model and shown as one hand-over, a clear shown
// as one, or a redraw of a console whose cells were written over.
struct Step {
  enum class Kind { kHandOver, kClear, kRedraw };
  Kind kind;
  std::string bytes;
};

Step HandOver(std::string bytes) { return {Step::Kind::kHandOver, std::move(bytes)}; }
const Step kClearStep{Step::Kind::kClear, ""};
const Step kRedrawStep{Step::Kind::kRedraw, ""};

TEST_F(ConsoleRendererTest, EveryHandOverLeavesTheConsoleShowingTheModel) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  std::string every_control_position;
  for (int byte = 0; byte < 0x20; ++byte) {
    if (byte != '\r' && byte != '\n' && byte != '\b')
      every_control_position += static_cast<char>(byte);
  }
  every_control_position += '\x7F';
  const std::vector<Case> cases = {
      {"text on the first row", {HandOver("abc")}},
      {"a wrap past the last column", {HandOver("abcdefgh")}},
      {"line ends", {HandOver("ab\r\ncd"), HandOver("\r\n"), HandOver("e")}},
      {"a scroll on the last row", {HandOver("1\r\n2\r\n3\r\n4\r\n5")}},
      {"scrolls over several hand-overs",
       {HandOver("1\r\n2\r\n3\r\n"), HandOver("4\r\n"), HandOver("5\r\n6"), HandOver("\r\n")}},
      {"more scrolls than rows in one hand-over",
       {HandOver("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni")}},
      {"text drawn before and after scrolls in one hand-over",
       {HandOver("xx\r\n\r\n\r\nyy\r\nzz\r\nww")}},
      {"the last cell, which wraps and scrolls", {HandOver("abcdefghijklmnopqrstuvwx")}},
      {"the last cell, then more", {HandOver("abcdefghijklmnopqrstuvw"), HandOver("xyz")}},
      {"a backspace at column 0 stays there", {HandOver("ab\r\n\b\bc")}},
      {"backspaces within a row and overwriting", {HandOver("abcd\b\bX"), HandOver("\b\b\bY")}},
      {"a clear, then text", {HandOver("abc\r\ndef\r\nghi"), kClearStep, HandOver("jk")}},
      {"a clear and text in one hand-over", {HandOver("abc\r\n\r\n\r\n\r\nz"), kClearStep}},
      {"a redraw of cells written over", {HandOver("ab\r\ncd\r\nef"), kRedrawStep}},
      {"Cyrillic letters, box drawing and symbols",
       {HandOver("\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1"),
        HandOver("\r\n\xC9\xCD\xBB\xB0\xDB\xFF\xFC")}},
      {"the pictures at the control positions", {HandOver(every_control_position)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(screen.Reset(6, 4, kModelAttribute));
    // Every case starts from a blank model on the console, as after the clear at start.
    screen.Clear();
    ASSERT_TRUE(Show());
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step + 1));
      switch (c.steps[step].kind) {
        case Step::Kind::kHandOver:
          for (char byte : c.steps[step].bytes) screen.Put(static_cast<std::uint8_t>(byte));
          ASSERT_TRUE(Show());
          break;
        case Step::Kind::kClear:
          screen.Clear();
          ASSERT_TRUE(Show());
          break;
        case Step::Kind::kRedraw: {
          for (SHORT row = 0; row < 4; ++row) {
            DWORD written = 0;
            FillConsoleOutputCharacterW(console.output, L'X', 6,
                                        {kOrigin.X, static_cast<SHORT>(kOrigin.Y + row)}, &written);
          }
          ASSERT_TRUE(renderer.Redraw(screen.Image()));
          break;
        }
      }
      ExpectConsoleShows(console, kOrigin, screen);
      ExpectPatchAroundModelKept();
    }
  }
}

TEST_F(ConsoleRendererTest, AConsoleThatIsGoneFailsTheHandOver) {
  ConsoleRenderer gone{INVALID_HANDLE_VALUE, kOrigin};
  screen.Put('a');
  EXPECT_FALSE(gone.Show({screen.changes(), screen.Image()}));
  EXPECT_FALSE(gone.Redraw(screen.Image()));
}

// Key events as the console reports them.
INPUT_RECORD Key(WORD virtual_key, wchar_t character, DWORD state = 0, WORD repeat = 1,
                 bool down = true) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}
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
constexpr KeyEvent kEndOfCaseKey = Character('~');

void Type(const ConsoleHandles& console, const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(console.input, records.data(), static_cast<DWORD>(records.size()),
                                 &written));
  ASSERT_EQ(written, records.size());
}

// The keys read up to the end of the case, that one left out.
std::vector<KeyEvent> KeysUpToEndOfCase(WindowsTerminal& terminal) {
  std::vector<KeyEvent> keys;
  for (int i = 0; i < 100; ++i) {
    const KeyEvent key = terminal.ReadKey();
    if (key == kEndOfCaseKey || key.kind == KeyEvent::Kind::kHangUp) break;
    keys.push_back(key);
  }
  return keys;
}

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

// The modes a user's console has when the program starts: the console's own line editing, and
// quick edit and insert mode on.
constexpr DWORD kUsersInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                  ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE |
                                  ENABLE_EXTENDED_FLAGS;

class WindowsTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(console.input, INVALID_HANDLE_VALUE);
    FlushConsoleInputBuffer(console.input);
    ASSERT_TRUE(SetConsoleMode(console.input, kUsersInputMode));
    static_cast<void>(terminal.TakeBreak());
  }

  void Open() {
    ASSERT_FALSE(terminal.Open());
    ASSERT_FALSE(terminal.EnterRawMode());
  }

  [[nodiscard]] DWORD InputMode() const {
    DWORD mode = 0;
    GetConsoleMode(console.input, &mode);
    return mode;
  }

  ConsoleHandles console;
  WindowsTerminal terminal;
};

TEST_F(WindowsTerminalTest, KeyEventsGiveTheLineInputsKeys) {
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> events;
    std::vector<KeyEvent> keys;
  };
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
  Type(console, {Key('4', L'4'), Key(VK_RETURN, L'\r'), kEndOfCase});
  Open();
  EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), Describe({Character('4'), Character(13)}));
}

TEST_F(WindowsTerminalTest, TheProgramsModesAreTakenAndGivenBack) {
  Open();
  const DWORD taken = InputMode();
  EXPECT_EQ(taken & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  // Quick edit and insert mode are the user's.
  EXPECT_EQ(taken & (ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE),
            ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE);
  terminal.RestoreModes();
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
  // Idempotent: a second restore changes nothing, a user's later change stays.
  ASSERT_TRUE(SetConsoleMode(console.input, ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
  terminal.RestoreModes();
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, DWORD{ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT});
}

TEST_F(WindowsTerminalTest, TheModesComeBackWhenTheTerminalGoesAndFromTheHandlersPath) {
  {
    WindowsTerminal other;
    ASSERT_FALSE(other.Open());
    ASSERT_FALSE(other.EnterRawMode());
  }
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
  Open();
  WindowsTerminal::RestoreModes();
  EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
}

// Raises `event` at the control handler from another thread while the test waits for a key.
std::thread RaiseSoon(DWORD event) {
  return std::thread([event] {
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
    EXPECT_EQ(terminal.ReadKey(), kBreak);
    EXPECT_TRUE(terminal.TakeBreak());
    EXPECT_FALSE(terminal.TakeBreak());
    Type(console, {kEndOfCase});
    EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), Describe({Character('a')}));
  }
  // Events the program does not handle are left to the next handler.
  EXPECT_FALSE(OnConsoleControl(CTRL_CLOSE_EVENT + 100));
}

TEST_F(WindowsTerminalTest, CtrlCRaisedOnTheConsoleReachesTheHandler) {
  Open();
  ASSERT_TRUE(SetConsoleCtrlHandler(OnConsoleControl, TRUE));
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(terminal.ReadKey(), kBreak);
  EXPECT_TRUE(terminal.TakeBreak());
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

TEST_F(WindowsTerminalTest, DiscardingDropsTypedKeysAndARepeatLeft) {
  Open();
  Type(console, {Key('A', L'a', 0, 5), Key('B', L'b')});
  EXPECT_EQ(terminal.ReadKey(), Character('a'));
  terminal.DiscardPendingKeys();
  Type(console, {kEndOfCase});
  EXPECT_EQ(Describe(KeysUpToEndOfCase(terminal)), "");
}

TEST_F(WindowsTerminalTest, TheScreenIsTheWindowAtStartInTheColoursUnderTheCursor) {
  const CONSOLE_SCREEN_BUFFER_INFO info = console.Info();
  const COORD cursor{3, static_cast<SHORT>(info.srWindow.Top + 2)};
  ASSERT_TRUE(SetConsoleCursorPosition(console.output, cursor));
  DWORD written = 0;
  ASSERT_TRUE(FillConsoleOutputAttribute(console.output, 0x2E, 1, cursor, &written));
  Open();
  const SMALL_RECT& window = info.srWindow;
  EXPECT_EQ(terminal.Size().columns, window.Right - window.Left + 1);
  EXPECT_EQ(terminal.Size().rows, window.Bottom - window.Top + 1);
  EXPECT_EQ(terminal.Origin().X, window.Left);
  EXPECT_EQ(terminal.Origin().Y, window.Top);
  EXPECT_EQ(terminal.TextAttribute(), 0x2E);
}

// The whole console layer over the real console: the clear at start, text, a scroll and the
// break stop, each shown as the model holds it.
TEST_F(WindowsTerminalTest, TheConsoleLayerShowsItsModelOnTheRealConsole) {
  Open();
  fakes::FakeProcess process;
  textio::IoState io;
  textio::Console text_console(terminal, process, io);
  text_console.StartConsole();
  text_console.ClearScreen();
  ExpectConsoleShows(console, terminal.Origin(), text_console.screen());
  text_console.WriteLine(text::ShortText("\x8F\xE0\xA8\xA2\xA5\xE2, \x01 world"));
  for (int line = 0; line < terminal.Size().rows; ++line) {
    text_console.WriteLine(text::ShortText(std::to_string(line)));
  }
  text_console.WriteText(text::ShortText("> "));
  ExpectConsoleShows(console, terminal.Origin(), text_console.screen());

  // A typed line is echoed; then the break, from the handler, stops the wait for the next one.
  Type(console, {Key('7', L'7'), Key(VK_RETURN, L'\r')});
  EXPECT_EQ(text_console.ReadNumber(), 7);
  std::thread raiser = RaiseSoon(CTRL_BREAK_EVENT);
  try {
    static_cast<void>(text_console.ReadNumber());
    ADD_FAILURE() << "the break did not stop the program";
  } catch (const fakes::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 255);
  }
  raiser.join();
  ExpectConsoleShows(console, terminal.Origin(), text_console.screen());
}

// The ends that wine cannot bring about itself, each in a child process of the test that holds
// the console in the program's modes and a result file half written: the console's window
// closed, as the system reports it to the control handler, and a crash on a thread of the
// program's, which reaches the crash filter.
class WindowsEndsTest : public WindowsTerminalTest {
 protected:
  void SetUp() override {
    WindowsTerminalTest::SetUp();
    // The same in the parent and in the child that the death test starts.
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ =
        std::wstring(temporary) + L"vigenere-ends-" + std::wstring(test.begin(), test.end());
    CreateDirectoryW(directory_.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryW(directory_.c_str()));
    // The child starts in the directory its parent just emptied.
    if (!::testing::internal::InDeathTestChild()) RemoveFiles();
  }
  void TearDown() override {
    RemoveFiles();
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    SetCurrentDirectoryW(temporary);
    RemoveDirectoryW(directory_.c_str());
  }

  void RemoveFiles() {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((directory_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      DeleteFileW((directory_ + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  // In the child: the program's modes, and a result file half written.
  void TakeConsoleAndStartAFile() {
    if (terminal.Open() || terminal.EnterRawMode()) std::abort();
    process.InstallSignalHandlers();
    char name[kPathCapacity];
    const OpenResult created =
        file_system.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, name);
    const std::uint8_t bytes[] = {'H', 'A', 'L', 'F'};
    if (created.code != kNoError || file_system.Write(created.handle, bytes).count != 4)
      std::abort();
  }

  // In the parent, after the child's end.
  void ExpectModesBackAndNoFileLeft() {
    EXPECT_EQ(InputMode() & ~ENABLE_EXTENDED_FLAGS, kUsersInputMode & ~ENABLE_EXTENDED_FLAGS);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L".v_key.txt.*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a half-written file is left";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }

  WindowsProcess process{terminal};
  WindowsFileSystem file_system;
  std::wstring directory_;
};

TEST_F(WindowsEndsTest, ClosingTheWindowEndsWith129WithTheModesBackAndNoHalfWrittenFile) {
  EXPECT_EXIT(
      {
        TakeConsoleAndStartAFile();
        OnConsoleControl(CTRL_CLOSE_EVENT);
      },
      ::testing::ExitedWithCode(129), "");
  ExpectModesBackAndNoFileLeft();
  for (DWORD event : {DWORD{CTRL_LOGOFF_EVENT}, DWORD{CTRL_SHUTDOWN_EVENT}}) {
    EXPECT_EXIT(
        {
          TakeConsoleAndStartAFile();
          OnConsoleControl(event);
        },
        ::testing::ExitedWithCode(129), "");
  }
  ExpectModesBackAndNoFileLeft();
}

TEST_F(WindowsEndsTest, ACrashEndsWithItsCodeWithTheModesBackAndNoHalfWrittenFile) {
  EXPECT_EXIT(
      {
        TakeConsoleAndStartAFile();
        // A thread of its own, so that nothing of the test catches the fault first.
        std::thread([] { *static_cast<volatile int*>(nullptr) = 1; }).join();
      },
      ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
  ExpectModesBackAndNoFileLeft();
}

}  // namespace
}  // namespace host
