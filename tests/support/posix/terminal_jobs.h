// What the tests of the POSIX host's own terminal share: a job run on a terminal of a chosen
// size, the job taking that terminal as the program does, and the keys it reads put in words
// for its message line. Header only: it uses PosixTerminal, which the tests that include it link
// themselves, while the harness beneath knows nothing of the host's platform side.
#pragma once

#include <signal.h>

#include <string>
#include <utility>

#include "host/posix/signals.h"
#include "host/posix/terminal.h"
#include "host/terminal.h"
#include "tests/support/posix/pty_session.h"

namespace posix_test {

// `job` as the foreground job of a terminal whose window is `columns` x `rows`.
inline PtyOptions OnTerminal(Job job, int columns = 80, int rows = 24) {
  PtyOptions options;
  options.job = std::move(job);
  options.columns = columns;
  options.rows = rows;
  options.as_shell_job = true;
  return options;
}

// Makes `signal` interrupt whatever system call the job is in (EINTR or a short write) without
// ending it or doing anything else.
inline void InterruptWith(int signal) {
  struct sigaction nothing {};
  nothing.sa_handler = [](int) {};
  sigemptyset(&nothing.sa_mask);
  sigaction(signal, &nothing, nullptr);
}

inline std::string Describe(const host::KeyEvent& key) {
  switch (key.kind) {
    case host::KeyEvent::Kind::kCharacter:
      return "char " + std::to_string(key.code);
    case host::KeyEvent::Kind::kNoCharacter:
      return "none";
    case host::KeyEvent::Kind::kBreak:
      return "break";
    case host::KeyEvent::Kind::kHangUp:
      return "hangup";
    case host::KeyEvent::Kind::kRedraw:
      return "redraw";
  }
  return "?";
}

// The next `count` keys, each described and ended by ";".
inline std::string DescribeKeys(host::PosixTerminal& terminal, int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += Describe(terminal.ReadKey()) + ";";
  return keys;
}

// Opens the terminal, installs the key wait's handlers and takes raw mode; says "raw" or why not.
inline bool TakeTerminal(host::PosixTerminal& terminal, JobChannel& channel) {
  if (host::TerminalFailure failure = terminal.Open()) {
    channel.Send(std::string("open failed: ") + failure.what);
    return false;
  }
  host::InstallKeyWaitHandlers();
  if (host::TerminalFailure failure = terminal.EnterRawMode()) {
    channel.Send(std::string("raw mode failed: ") + failure.what);
    return false;
  }
  channel.Send("raw");
  return true;
}

}  // namespace posix_test
