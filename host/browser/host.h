// BrowserHost: the program's host on a web page, put together: the page's terminal as the
// console, the page's status line for the report and the ends, and the files in the page's
// store. A page always has its terminal, so opening it never fails.
#pragma once

#include "host/browser/file_system.h"
#include "host/browser/page_file_store.h"
#include "host/browser/process.h"
#include "host/browser/terminal.h"
#include "host/host.h"

namespace host {

class BrowserHost final : public Host {
 public:
  [[nodiscard]] Terminal& terminal() override { return terminal_; }
  [[nodiscard]] Process& process() override { return process_; }
  [[nodiscard]] FileSystem& file_system() override { return file_system_; }

 private:
  BrowserTerminal terminal_;
  BrowserProcess process_;
  PageFileStore store_;
  BrowserFileSystem file_system_{store_};
};

}  // namespace host
