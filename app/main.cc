// vigenere: the Vigenere cipher demonstration on the console.
#include <memory>

#include "app/menu.h"
#include "host/host.h"
#include "textio/console.h"

int main() {
  const std::unique_ptr<host::Host> host = host::OpenHost();
  // Without a console there is no dialogue: OpenHost says why on standard error.
  if (host == nullptr) return 1;
  textio::IoState io_state;
  textio::Console console(host->terminal(), host->process(), io_state);
  app::Io io{console, host->file_system(), io_state};
  app::RunMenu(io);
}
