#include "host/windows/terminal.h"

#include <algorithm>
#include <atomic>

#include "host/windows/key_translator.h"
#include "host/windows/signals.h"

namespace host {
namespace {

// What the control handler's thread and the crash filter need, process-wide: the console's
// handles, the snapshot of their modes and whether they are changed now.
std::atomic<HANDLE> g_input{INVALID_HANDLE_VALUE};
std::atomic<HANDLE> g_output{INVALID_HANDLE_VALUE};
DWORD g_input_mode = 0;
DWORD g_output_mode = 0;
std::atomic<bool> g_modes_changed{false};

// The modes that make the console deliver every key as an event of its own: no Ctrl-C
// processing, no line editing, no echo, and the keys as virtual keys rather than escape
// sequences.
constexpr DWORD kInputModesOff =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

}  // namespace

WindowsTerminal::~WindowsTerminal() {
  RestoreModes();
  if (input_ != INVALID_HANDLE_VALUE || output_ != INVALID_HANDLE_VALUE) {
    g_input.store(INVALID_HANDLE_VALUE);
    g_output.store(INVALID_HANDLE_VALUE);
  }
  CloseIfOpen(input_);
  CloseIfOpen(output_);
}

TerminalFailure WindowsTerminal::Open() {
  HANDLE input = OpenConsoleFile(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE)
    return {"there is no console to read keys from", GetLastError()};
  HANDLE output = OpenConsoleFile(L"CONOUT$");
  if (output == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(input);
    return {"there is no console to show the screen on", error};
  }
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  const char* failed = nullptr;
  if (!GetConsoleMode(input, &input_mode)) {
    failed = "cannot read the modes of the console's input";
  } else if (!GetConsoleMode(output, &output_mode)) {
    failed = "cannot read the modes of the console's screen";
  } else if (!GetConsoleScreenBufferInfo(output, &buffer)) {
    failed = "cannot read the size of the console's window";
  }
  if (failed != nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(input);
    CloseHandle(output);
    return {failed, error};
  }
  if (!MakeBreakEvent()) {
    const DWORD error = GetLastError();
    CloseHandle(input);
    CloseHandle(output);
    return {"cannot create the event of the break key", error};
  }

  input_ = input;
  output_ = output;
  g_input_mode = input_mode;
  g_output_mode = output_mode;
  g_input.store(input);
  g_output.store(output);

  // The window, not the buffer, which is often thousands of rows high: the rows above it are
  // the user's history and stay as they are.
  const SMALL_RECT& window = buffer.srWindow;
  size_.columns = std::clamp(window.Right - window.Left + 1, 1, kLargestScreen.columns);
  size_.rows = std::clamp(window.Bottom - window.Top + 1, 1, kLargestScreen.rows);
  // The model's top left sits where the window's was at start.
  renderer_ = ConsoleRenderer(output_, {window.Left, window.Top});

  WORD attribute = buffer.wAttributes;
  DWORD read = 0;
  if (!ReadConsoleOutputAttribute(output_, &attribute, 1, buffer.dwCursorPosition, &read) ||
      read != 1) {
    attribute = buffer.wAttributes;
  }
  // The colours only: the grid lines and reversal of double-byte consoles are not the program's.
  attribute_ = static_cast<std::uint8_t>(attribute & 0xFF);
  return {};
}

TerminalFailure WindowsTerminal::EnterRawMode() {
  if (input_ == INVALID_HANDLE_VALUE) return {"the console is not open", ERROR_INVALID_HANDLE};
  const DWORD program_mode = g_input_mode & ~kInputModesOff;
  // Marked first: an end that comes right after the change must give it back.
  g_modes_changed.store(true);
  DWORD taken = 0;
  if (!SetConsoleMode(input_, program_mode) || !GetConsoleMode(input_, &taken)) {
    const DWORD error = GetLastError();
    RestoreModes();
    return {"cannot change the modes of the console's input", error};
  }
  if ((taken & kInputModesOff) != 0) {
    RestoreModes();
    return {"the console's input did not take the program's modes", 0};
  }
  return {};
}

void WindowsTerminal::RestoreModes() noexcept {
  if (!g_modes_changed.exchange(false)) return;
  const HANDLE input = g_input.load();
  const HANDLE output = g_output.load();
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, g_input_mode);
  if (output != INVALID_HANDLE_VALUE) SetConsoleMode(output, g_output_mode);
}

bool WindowsTerminal::Show(const ScreenUpdate& update) {
  if (output_ == INVALID_HANDLE_VALUE) return false;
  return renderer_.Show(update);
}

bool WindowsTerminal::Redraw(const ScreenImage& image) {
  if (output_ == INVALID_HANDLE_VALUE) return false;
  return renderer_.Redraw(image);
}

KeyEvent WindowsTerminal::ReadKey() {
  for (;;) {
    if (BreakPending()) return {KeyEvent::Kind::kBreak, 0};
    if (repeats_left_ > 0) {
      --repeats_left_;
      return repeated_key_;
    }
    if (hung_up_ || input_ == INVALID_HANDLE_VALUE) return {KeyEvent::Kind::kHangUp, 0};
    if (record_position_ < record_count_) {
      const INPUT_RECORD& record = records_[record_position_++];
      if (record.EventType != KEY_EVENT) continue;  // focus, size, mouse and menu events
      if (const std::optional<KeyEvent> key = TranslateKey(record.Event.KeyEvent)) {
        repeated_key_ = *key;
        repeats_left_ = PressesOf(record.Event.KeyEvent);
      }
      continue;
    }

    const HANDLE waits[] = {BreakEvent(), input_};
    const DWORD woken = calls_.wait_for_objects(2, waits, INFINITE);
    if (woken == WAIT_OBJECT_0) continue;
    if (woken != WAIT_OBJECT_0 + 1) {
      hung_up_ = true;
      continue;
    }
    // Read only what is there, so that the read never waits where the break cannot wake it.
    DWORD waiting = 0;
    if (!calls_.count_input_events(input_, &waiting)) {
      hung_up_ = true;
      continue;
    }
    if (waiting == 0) continue;
    DWORD count = 0;
    const DWORD wanted = std::min<DWORD>(waiting, static_cast<DWORD>(records_.size()));
    // An event was counted, so the read does not wait: one that fails or gives nothing is the
    // end of the input, as a read of 0 bytes is on POSIX.
    if (!calls_.read_input(input_, records_.data(), wanted, &count) || count == 0) {
      hung_up_ = true;
      continue;
    }
    record_position_ = 0;
    record_count_ = count;
  }
}

bool WindowsTerminal::TakeBreak() { return host::TakeBreak(); }

void WindowsTerminal::DiscardPendingKeys() {
  if (input_ != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input_);
  record_position_ = record_count_ = 0;
  repeats_left_ = 0;
}

}  // namespace host
