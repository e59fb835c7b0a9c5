// FakeProcess: the process's ends for in-process tests. Standard output is captured, and Exit
// throws ProgramExit with the code so that the program's stop unwinds back to the test, the one
// place where an exception stands in for the end of the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/process.h"

namespace fakes {

struct ProgramExit {
  int code = 0;
};

class FakeProcess final : public host::Process {
 public:
  void WriteStandardOutput(std::string_view bytes) override {
    standard_output.append(bytes);
    events.push_back("output");
  }
  void ReportNoMemoryForScreen() override {
    ++no_memory_reports;
    events.push_back("no memory for the screen");
  }
  void ReleaseTerminal() override {
    ++release_calls;
    events.push_back("release");
  }
  [[noreturn]] void Exit(int code) override {
    exit_code = code;
    events.push_back("exit");
    throw ProgramExit{code};
  }

  std::string standard_output;
  int release_calls = 0;
  int no_memory_reports = 0;
  std::optional<int> exit_code;
  // The calls in the order they came: "output", "no memory for the screen", "release", "exit".
  std::vector<std::string> events;
};

}  // namespace fakes
