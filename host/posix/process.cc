#include "host/posix/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "host/posix/file_system.h"
#include "host/posix/system_call.h"

namespace host {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGABRT, SIGFPE,
                                 SIGILL,  SIGTRAP, SIGSYS,  SIGXCPU};
// Signals whose default would end the process and leave the terminal raw: they end it through
// the same path as SIGTERM, with 128 + the signal's number. So do the real-time signals.
constexpr int kTerminationSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// SIGTERM, SIGHUP and the like: the modes back where the terminal is still there, no half-written
// file, and the conventional exit code of a death by that signal.
extern "C" void OnTermination(int signal_number) {
  PosixTerminal::RestoreModesFromSignalHandler();
  RemoveUnfinishedFile();
  _exit(128 + signal_number);
}

// A crash: the modes back and no half-written file left beside the old one, then the signal's
// own default action (a core dump, say), so that whoever waits for the process sees the crash
// for what it was.
extern "C" void OnCrash(int signal_number) {
  PosixTerminal::RestoreModesFromSignalHandler();
  RemoveUnfinishedFile();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Still blocked while this handler runs: delivered as soon as it returns, or at once for a
  // fault that the returning instruction raises again.
  raise(signal_number);
}

}  // namespace

void PosixProcess::InstallSignalHandlers() {
  struct sigaction action {};
  // Nothing else runs on top of an ending process's handler.
  sigfillset(&action.sa_mask);
  action.sa_handler = OnTermination;
  for (int signal_number : kTerminationSignals) sigaction(signal_number, &action, nullptr);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaction(signal_number, &action, nullptr);
  }
  action.sa_handler = OnCrash;
  for (int signal_number : kCrashSignals) sigaction(signal_number, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A result file past the file-size limit fails its write with EFBIG (a disk write error)
  // instead of killing the process mid-file.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void PosixProcess::WriteStandardOutput(std::string_view bytes) {
  static_cast<void>(WriteWhole(STDOUT_FILENO, bytes));
}

void PosixProcess::ReleaseTerminal() { terminal_.RestoreModes(); }

void PosixProcess::Exit(int code) {
  ReleaseTerminal();
  RemoveUnfinishedFile();
  _exit(code);
}

}  // namespace host
