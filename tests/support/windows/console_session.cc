/*
 * Runs the program under test on Windows, or under wine, with its standard streams on files, and
 * drives it through its console as a user would. The constructor starts the process and, when the
 * program has a console of its own, moves the driver onto that console; typing, screen reading and
 * mode queries then go through the two console handles opened there. Screen checks poll until the
 * console shows what is expected or time runs out. A process has at most one console, so sessions
 * that attach must follow one another. A failed start is reported through start_error_, and the
 * destructor cleans up after every outcome.
 */
#include "tests/support/windows/console_session.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/windows/files.h"

namespace windows_test {
namespace {

// Each byte becomes one wide character without any decoding, so this suits ASCII text only;
// FromUtf8 is for the rest.
std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

std::string Utf8(const std::wstring& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here. The
  // first call below only measures and the second fills; as the length is passed explicitly, no
  // terminator is counted.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

std::wstring FromUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  return text;
}

HANDLE InheritableFile(const std::wstring& path, DWORD access) {
  // The TRUE makes the handle inheritable, without which the program could not use it as a
  // standard stream. The sharing flags let the file be opened again while the program still holds
  // it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The program, as a Windows path.
std::wstring Program() {
  // Wine shows the Unix root as drive Z:, so a binary at /build/app becomes Z:\build\app.
  std::wstring path = L"Z:" + Wide(VIGENERE_BINARY);
  for (wchar_t& character : path) {
    if (character == L'/') character = L'\\';
  }
  return path;
}

INPUT_RECORD KeyRecord(wchar_t character, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.uChar.UnicodeChar = character;
  // Key codes for letters are those of the capitals: 'c' gives 2 + 65 = 67, the same as 'C', and
  // only the shift state tells the two apart. A character that matches no branch keeps key code 0
  // and is carried by UnicodeChar alone.
  if (character == L'\r') {
    key.wVirtualKeyCode = VK_RETURN;
  } else if (character == L'\b') {
    key.wVirtualKeyCode = VK_BACK;
  } else if (character >= L'a' && character <= L'z') {
    key.wVirtualKeyCode = static_cast<WORD>(character - L'a' + 'A');
  } else if ((character >= L'A' && character <= L'Z') || (character >= L'0' && character <= L'9')) {
    key.wVirtualKeyCode = static_cast<WORD>(character);
    if (character >= L'A' && character <= L'Z') key.dwControlKeyState = SHIFT_PRESSED;
  } else if (character == L' ') {
    key.wVirtualKeyCode = VK_SPACE;
  }
  return record;
}

// The row as read back: the console shows trailing blanks as nothing else.
std::string Trimmed(std::string row) {
  // For "ab  " the last non-blank is at 1, so erasing starts at 2. In a row of blanks the search
  // gives npos, and npos + 1 wraps to 0, which empties the row.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string Describe(const std::vector<std::string>& rows, std::optional<Cursor> cursor) {
  std::ostringstream text;
  for (std::size_t row = 0; row < rows.size(); ++row) text << row << ": \"" << rows[row] << "\"\n";
  if (cursor) text << "cursor: row " << cursor->row << ", column " << cursor->column << "\n";
  return text.str();
}

// The input mode a new console starts in. The program's own console cannot tell it: the program
// takes its modes as soon as it runs, and under load that is before the driver has attached. The
// driver's main gives it a console of its own, new and windowless as the program's is, whose modes
// the driver never changes; it is read before the first session lets it go. 0 when the driver
// has no console.
DWORD NewConsoleInputMode() {
  // Worked out once, at the first call; later sessions get the stored value, since the driver has
  // by then left the console it was read from.
  static const DWORD mode = [] {
    DWORD found = 0;
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return found;
    if (!GetConsoleMode(input, &found)) found = 0;
    CloseHandle(input);
    return found;
  }();
  return mode;
}

}  // namespace

ConsoleSession::ConsoleSession(Console console, StandardOutput output) {
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  // A directory no session had: process numbers come back soon after a process ends.
  for (int attempt = 0;; ++attempt) {
    // CreateDirectoryW fails on a name that exists, so success proves the directory is new; a
    // further attempt takes a new counter value and so a new name.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    directory_ = std::wstring(temporary) + L"vigenere-e2e-" +
                 std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(now.QuadPart);
    if (CreateDirectoryW(directory_.c_str(), nullptr) || attempt == 100) break;
  }
  // The program works in a subdirectory, so that the stream files beside it never turn up in
  // Names().
  work_ = directory_ + L"\\work";
  CreateDirectoryW(work_.c_str(), nullptr);

  // The file is created empty, so a program that reads its standard input meets the end at once.
  HANDLE nothing = InheritableFile(directory_ + L"\\stdin", GENERIC_READ);
  // A stream that is to refuse output gets a handle with read access only, on which every write
  // fails. kFile leaves both streams writable, kBothRefusing neither, and any other value refuses
  // on standard output alone.
  HANDLE standard_output = InheritableFile(
      directory_ + L"\\stdout", output == StandardOutput::kFile ? GENERIC_WRITE : GENERIC_READ);
  HANDLE standard_error =
      InheritableFile(directory_ + L"\\stderr",
                      output == StandardOutput::kBothRefusing ? GENERIC_READ : GENERIC_WRITE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = standard_output;
  startup.hStdError = standard_error;
  // The quotes keep a path with spaces in one piece. The string is not const because
  // CreateProcessW may write into the buffer it is given.
  std::wstring command_line = L"\"" + Program() + L"\"";
  // The new process group has the program's process id as its own id, which is the number
  // RaiseCtrlC passes.
  const DWORD flags =
      console == Console::kOwn ? CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP : DETACHED_PROCESS;
  // Under wine on a loaded machine a start now and then fails with ERROR_INTERNAL_ERROR before
  // the program has run at all; only that failed start is tried again, twice at most.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             work_.c_str(), &startup, &process_);
    error = GetLastError();
    if (!started && error != ERROR_INTERNAL_ERROR) break;
  }
  // The program holds inherited copies by now, so the driver's own handles are closed whether or
  // not the start worked.
  CloseHandle(nothing);
  CloseHandle(standard_output);
  CloseHandle(standard_error);
  if (!started) {
    start_error_ = "cannot start the program: error " + std::to_string(error);
    return;
  }
  if (console == Console::kNone) return;

  // This has to come before FreeConsole below, which gives up the console the mode is read from.
  input_mode_at_start_ = NewConsoleInputMode();
  if (input_mode_at_start_ == 0) {
    start_error_ = "the driver has no console of its own to learn a new console's modes from";
    return;
  }
  // The console exists once the program runs; until then attaching fails.
  FreeConsole();
  // Up to 500 attempts with 10 ms between them allow the program about 5 seconds to get its
  // console.
  bool attached = false;
  for (int attempt = 0; attempt < 500 && !attached; ++attempt) {
    attached = AttachConsole(process_.dwProcessId) != 0;
    if (!attached) Sleep(10);
  }
  if (!attached) {
    start_error_ =
        "cannot attach to the program's console: error " + std::to_string(GetLastError());
    return;
  }
  // The driver stays when Ctrl-C is raised on the console it shares with the program.
  SetConsoleCtrlHandler(nullptr, TRUE);
  // CONIN$ and CONOUT$ name the console the process is attached to at the time of opening, so they
  // are opened only after AttachConsole. They reach it even where the driver's standard streams
  // are redirected.
  input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE) {
    start_error_ = "cannot open the program's console";
  }
}

ConsoleSession::~ConsoleSession() {
  if (process_.hProcess != nullptr) {
    // A wait of 0 only asks whether the program is still running. TerminateProcess returns before
    // the process is gone, hence the second wait: files still open, or a working directory in use,
    // would keep RemoveTree from clearing the directory.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
  if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
  FreeConsole();
  RemoveTree(directory_);
}

void ConsoleSession::Type(std::string_view utf8) {
  std::vector<INPUT_RECORD> events;
  // Each UTF-16 unit makes a press and a release, so "ab" gives four records, and a character
  // beyond the basic plane also gives four, two for each surrogate.
  for (wchar_t character : FromUtf8(utf8)) {
    events.push_back(KeyRecord(character, true));
    events.push_back(KeyRecord(character, false));
  }
  Send(events);
}

void ConsoleSession::Send(const std::vector<INPUT_RECORD>& events) {
  DWORD written = 0;
  // A failed ASSERT returns from this function only; the test that called it runs on unless it
  // checks for the failure.
  ASSERT_TRUE(
      WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written));
  ASSERT_EQ(written, events.size());
}

std::vector<std::string> ConsoleSession::Rows() const {
  std::vector<std::string> rows;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // The marker row matches no sensible expectation, so a failing check shows the reason in its
  // picture of the screen.
  if (!GetConsoleScreenBufferInfo(output_, &info)) return {"<the console cannot be read>"};
  // Only the visible window is read, not the whole buffer. Its edges are inclusive: Left 0 and
  // Right 79 make 80 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
    std::wstring text(static_cast<std::size_t>(columns), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(columns),
                                {info.srWindow.Left, row}, &read);
    text.resize(read);
    text.erase(text.find_last_not_of(L' ') + 1);
    rows.push_back(Utf8(text));
  }
  return rows;
}

Cursor ConsoleSession::CursorInWindow() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output_, &info);
  // The console reports the cursor in buffer coordinates; with the window's top at 10, a cursor at
  // Y 12 is in row 2.
  return {info.dwCursorPosition.Y - info.srWindow.Top,
          info.dwCursorPosition.X - info.srWindow.Left};
}

::testing::AssertionResult ConsoleSession::ExpectScreen(const std::vector<std::string>& rows,
                                                        std::optional<Cursor> cursor) {
  std::vector<std::string> shown;
  Cursor cursor_shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    shown = Rows();
    cursor_shown = CursorInWindow();
    std::vector<std::string> expected;
    for (const std::string& row : rows) expected.push_back(Trimmed(row));
    // Rows the caller left out must be blank: 3 rows given against a window of 25 are padded with
    // 22 empty ones. Giving more rows than the window has can never match.
    expected.resize(std::max(expected.size(), shown.size()));
    if (shown == expected && (!cursor || *cursor == cursor_shown)) {
      return ::testing::AssertionSuccess();
    }
    // Rows and cursor are read by separate calls while the program may be drawing, so a mismatch
    // is only final at the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return ::testing::AssertionFailure() << "expected:\n"
                                       << Describe(rows, cursor) << "shown:\n"
                                       << Describe(shown, cursor_shown);
}

::testing::AssertionResult ConsoleSession::WaitRow(int row, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::string> shown;
  do {
    shown = Rows();
    // The bounds check comes first; a negative row turns into a huge unsigned number and fails it
    // too.
    if (static_cast<std::size_t>(row) < shown.size() && shown[row] == Trimmed(text)) {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return ::testing::AssertionFailure() << "row " << row << " never read \"" << text << "\":\n"
                                       << Describe(shown, std::nullopt);
}

std::optional<DWORD> ConsoleSession::WaitExit() {
  if (process_.hProcess == nullptr) return std::nullopt;
  // No value means either that nothing was started or that the program still runs after 10
  // seconds; in the latter case the destructor ends it.
  if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

bool ConsoleSession::RaiseCtrlC() const {
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, process_.dwProcessId) != 0;
}

DWORD ConsoleSession::InputMode() const {
  // The input mode belongs to the console and not to the handle, so this sees what the program has
  // set. It stays 0 if the query fails.
  DWORD mode = 0;
  GetConsoleMode(input_, &mode);
  return mode;
}

std::string ConsoleSession::Stdout() const { return WholeFile(directory_ + L"\\stdout"); }
std::string ConsoleSession::Stderr() const { return WholeFile(directory_ + L"\\stderr"); }

std::optional<std::string> ConsoleSession::File(const std::string& name) const {
  std::string bytes = WholeFile(work_ + L"\\" + Wide(name));
  // Turning the marker into no value keeps an absent file apart from an empty one.
  if (bytes == "<missing>") return std::nullopt;
  return bytes;
}

void ConsoleSession::Put(const std::string& name, const std::string& bytes) const {
  // An existing file is replaced, and the bytes go in unchanged, with no line-end translation. The
  // handle shares nothing, so the program can open the file only once it is closed below.
  HANDLE file = CreateFileW((work_ + L"\\" + Wide(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<std::string> ConsoleSession::Names() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((work_ + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first entry, so it is handled before the next is
  // asked for. Subdirectories are listed too, and the order is whatever the file system gives.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace windows_test
