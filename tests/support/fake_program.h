// FakeProgram: the program's console wired to fakes of the host, as the in-process tests of the
// console, the menu and the commands run it: a scripted terminal, a process whose exit unwinds
// to the test, an in-memory disk behind a wrapper that fails on cue, the pending code the
// console and the file records share, and the console over them. Run plays a part of the
// program (a read, a command, the whole menu) until it returns or the program ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/terminal.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fake_process.h"
#include "tests/support/fake_terminal.h"
#include "textio/console.h"
#include "textio/io_state.h"

namespace fakes {

class FakeProgram {
 public:
  explicit FakeProgram(host::ScreenSize size = {80, 25}) : terminal(size) {}
  FakeProgram(const FakeProgram&) = delete;
  FakeProgram& operator=(const FakeProgram&) = delete;

  // Runs `action` and gives the exit code when the program ended in it, nothing when it
  // returned.
  template <typename Action>
  std::optional<int> Run(Action&& action) {
    try {
      action();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  // The characters of a row of the console's screen model, trailing blanks left out.
  [[nodiscard]] std::string Row(int row) const;
  // The rows from the first to the cursor's, each as Row gives it.
  [[nodiscard]] std::vector<std::string> RowsToCursor() const;

  FakeTerminal terminal;
  FakeProcess process;
  FakeFileSystem disk;
  // What the program's file records are opened on: the disk, failing where a test says so.
  FailingFileSystem faults{disk};
  textio::IoState io;
  textio::Console console{terminal, process, io};
};

}  // namespace fakes
