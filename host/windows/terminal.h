// WindowsTerminal: the console as the process's own console window, opened as CONIN$ and
// CONOUT$ whatever standard input and output are. The screen is the window's rows and columns
// at start, drawn cell by cell; keys are the console's key events. The input mode found at
// Open is the one snapshot that every end gives back, from normal code, from the console's
// control handler and from the crash filter alike; keys typed ahead are never flushed.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/terminal.h"
#include "host/terminal_failure.h"
#include "host/windows/renderer.h"
#include "host/windows/system_call.h"

namespace host {

class WindowsTerminal final : public Terminal {
 public:
  WindowsTerminal() : calls_(RealSystemCalls()) {}
  // Reads the console's input through `calls` (a test's, which fail on cue).
  explicit WindowsTerminal(const SystemCalls& calls) : calls_(calls) {}
  // Gives the modes back if they are still changed, and closes the console's handles.
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  // Opens CONIN$ and CONOUT$ and takes the snapshot of their modes, the window's size (at most
  // kLargestScreen) and position in the buffer, and the attribute of the cell under
  // the cursor. Only one console may be open in a process: the control handler reaches it
  // through process-wide state.
  [[nodiscard]] TerminalFailure Open();

  // Raw mode as the console has it: the input mode without processed input, line input, echo
  // and escape sequences for keys; quick edit and insert mode stay as the user had them. Read
  // back to make sure it took.
  [[nodiscard]] TerminalFailure EnterRawMode();

  // The one way the console gets the snapshot back, from normal code, the control handler's
  // thread and the crash filter alike: only the mode calls. Idempotent: does nothing unless the
  // modes are changed now.
  static void RestoreModes() noexcept;

  [[nodiscard]] ScreenSize Size() const override { return size_; }
  // The colours of the cell under the cursor at start: the user's colours stay.
  [[nodiscard]] std::uint8_t TextAttribute() const override { return attribute_; }

  [[nodiscard]] bool Show(const ScreenUpdate& update) override;
  [[nodiscard]] bool Redraw(const ScreenImage& image) override;

  // Waits for the input or the break: kBreak while the break flag is set (it stays set until
  // TakeBreak); a key-down event with a repeat count of n is n keys; events that are no key
  // press are skipped; kHangUp for ever once the console's input fails: a wait, a count or a
  // read that fails, or a read that returns no event, which a read that waits never does
  // while the console is there.
  [[nodiscard]] KeyEvent ReadKey() override;

  [[nodiscard]] bool TakeBreak() override;

  // Drops the keys typed but not yet read, in the console and here.
  void DiscardPendingKeys() override;

 private:
  const SystemCalls& calls_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool hung_up_ = false;
  ScreenSize size_;
  std::uint8_t attribute_ = 0x07;
  ConsoleRenderer renderer_;

  // Events read but not yet looked at.
  std::array<INPUT_RECORD, 32> records_{};
  std::size_t record_position_ = 0;
  std::size_t record_count_ = 0;
  // A key still owed by an event's repeat count.
  KeyEvent repeated_key_{};
  WORD repeats_left_ = 0;
};

}  // namespace host
