// The program's signals, all in one place: every disposition it sets is set here, and the
// flags that its handlers raise for the key wait live here. What an ending signal gives back
// first (the terminal's modes, the unfinished result file) is the process's to say, so that
// nothing here knows the terminal or the files.
//
//   SIGINT            the break flag; the key wait reports the break
//   SIGTSTP, SIGTTIN, SIGTTOU
//                     the stop request, which keeps the signal that came; the key wait, and a
//                     write waiting for room, give the modes back and stop the process the way
//                     that signal's default action would, so that the shell names the stop. The
//                     kernel's own SIGTTOU, for a change of the modes from the background, is a
//                     stop request too: taking raw mode carries it out and tries again
//   SIGCONT           the continue flag; the key wait takes raw mode again and asks for a redraw
//   SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGIO, SIGPWR,
//   SIGSTKFLT and the real-time signals
//                     released (the modes given back, the unfinished result file removed),
//                     exit 128 + the signal's number
//   SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU
//                     the same, on a stack of their own (a stack overflow leaves none), then
//                     the signal's own default action, so the crash is seen
//   SIGPIPE           ignored: a report written to a closed pipe fails its write instead
//   SIGXFSZ           ignored: a result file past the size limit fails its write (EFBIG)
//                     (SIGTTOU is ignored while the modes are given back, so that works from
//                     the background)
//   SIGWINCH          left at its default, which does nothing: the screen keeps its first size
#pragma once

#include <signal.h>

namespace host {

// SIGINT, the three stop signals and SIGCONT: their flags. Call after the terminal is open.
void InstallKeyWaitHandlers();

// What an ending signal's handler does before the process ends: gives the terminal its modes
// back and removes the unfinished result file. Async-signal-safe.
using ReleaseAtEnd = void (*)() noexcept;

// Every signal that would end the process, each handler calling `release` first (the crash
// signals' on a stack of their own, set with sigaltstack), and SIGPIPE and SIGXFSZ ignored.
void InstallEndHandlers(ReleaseAtEnd release);

// The signals whose flags the key wait turns into events, and the wait for room in a write looks
// at too; each wait blocks them between its look at the flags and the wait itself, so that one
// arriving in between ends the wait.
[[nodiscard]] sigset_t KeyWaitSignals();
// Whether any of their flags is raised.
[[nodiscard]] bool KeyWaitEventPending();

// The break flag stays raised until it is taken.
[[nodiscard]] bool BreakPending();
[[nodiscard]] bool TakeBreak();
// The stop request's signal (SIGTSTP, SIGTTIN or SIGTTOU), or 0 when none came; the request is
// lowered. Of several before it is taken, the last counts.
[[nodiscard]] int TakeStopRequest();
// Lowers the continue flag and says whether it was raised.
[[nodiscard]] bool TakeContinue();

// Stops the process as the default action of `stop_signal` (one of the three stop signals)
// would, and returns once it continues. In an orphaned process group the kernel drops the signal
// instead, and this returns at once.
void StopAsTheDefaultWould(int stop_signal);

// Keeps SIGTTOU ignored while it lives: changing the modes from a background process group
// would otherwise stop the process. Async-signal-safe.
class SigttouIgnored {
 public:
  SigttouIgnored() noexcept;
  ~SigttouIgnored();
  SigttouIgnored(const SigttouIgnored&) = delete;
  SigttouIgnored& operator=(const SigttouIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace host
