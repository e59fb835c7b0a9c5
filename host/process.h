// Process: the two ways out of the program that the layers above need besides the terminal:
// standard output, which carries nothing but the run-time error report, and the end of the
// process with an exit code.
#pragma once

#include <string_view>

namespace host {

class Process {
 public:
  virtual ~Process() = default;

  // Writes the run-time error report to the process's standard output, never to the console.
  // Where standard output refuses it, the report goes to standard error with the reason, so it
  // is never lost; the exit code tells what happened either way.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;

  // Says in the one line "vigenere: not enough memory for the screen: <the system's words for
  // it>", on standard error (a web page shows it on the page), that the screen model could not
  // have the memory for its cells. The console writes it after it has given the console back,
  // and ends with 1.
  virtual void ReportNoMemoryForScreen() = 0;

  // Gives the console back the modes it had at start. Idempotent: every end calls it, and the
  // run-time error report is written after it.
  virtual void ReleaseTerminal() = 0;

  // Gives the console back its own modes, removes any result file left half written, and ends
  // the process with `code`.
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace host
