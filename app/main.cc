// vigenere: the Vigenere cipher demonstration on the controlling terminal.
#include "app/menu.h"
#include "host/posix_host.h"
#include "textio/console.h"
#include "textio/text_file.h"

int main() {
  host::PosixHost posix_host;
  // Without a terminal there is no dialogue: Open says why on standard error.
  if (!posix_host.Open()) return 1;
  textio::IoState io_state;
  textio::Console console(posix_host.terminal(), posix_host.process(), io_state);
  textio::TextFiles files(posix_host.file_system(), io_state);
  app::Io io{console, files};
  app::RunMenu(io);
}
