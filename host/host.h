// Host: the program's host put together, whichever platform it is: the console, the process's
// standard output and ends, and the file system. OpenHost opens the platform's one; nothing
// above host/ knows which it has.
#pragma once

#include <memory>

#include "host/file_system.h"
#include "host/process.h"
#include "host/terminal.h"

namespace host {

class Host {
 public:
  virtual ~Host() = default;

  [[nodiscard]] virtual Terminal& terminal() = 0;
  [[nodiscard]] virtual Process& process() = 0;
  [[nodiscard]] virtual FileSystem& file_system() = 0;
};

// Takes the console (raw mode, the handlers of the process's ends) so that no end can leave it
// in the program's modes. Without a console, or without memory for drawing on it, writes one
// line "vigenere: <reason>" to standard error, leaves the console as it was and returns null:
// the program then exits with 1. (The memory for the screen model is the console's start to
// find: see textio::Console::StartConsole.)
[[nodiscard]] std::unique_ptr<Host> OpenHost();

}  // namespace host
