#include "host/posix/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free,
              "signal handlers may touch only lock-free atomics");
std::atomic<bool> g_break{false};
static_assert(std::atomic<int>::is_always_lock_free,
              "signal handlers may touch only lock-free atomics");
// The signal of the stop request, 0 for none.
std::atomic<int> g_stop_requested{0};
std::atomic<bool> g_continued{false};
static_assert(std::atomic<ReleaseAtEnd>::is_always_lock_free,
              "signal handlers may touch only lock-free atomics");
std::atomic<ReleaseAtEnd> g_release{nullptr};

void Release() noexcept {
  if (const ReleaseAtEnd release = g_release.load(); release != nullptr) release();
}

extern "C" void OnInterrupt(int) { g_break.store(true); }
extern "C" void OnStopRequest(int signal_number) { g_stop_requested.store(signal_number); }
extern "C" void OnContinue(int) { g_continued.store(true); }

// The stack the crash handlers run on: a crash from a stack overflow leaves no room on the stack
// that overflowed, and a handler that cannot run leaves the terminal raw. Kept for the whole
// run; giving the modes back and removing a file need a few KiB of it.
alignas(16) char g_crash_stack[64 << 10];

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

void SetDisposition(int signal_number, void (*handler)(int), const sigset_t& mask, int flags,
                    struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  sigaction(signal_number, &action, previous);
}

sigset_t NoSignals() {
  sigset_t none;
  sigemptyset(&none);
  return none;
}

// SIGTERM, SIGHUP and the like: the modes back where the terminal is still there, no half-written
// file, and the conventional exit code of a death by that signal.
extern "C" void OnTermination(int signal_number) {
  Release();
  _exit(128 + signal_number);
}

// A crash: the modes back and no half-written file left beside the old one, then the signal's
// own default action (a core dump, say), so that whoever waits for the process sees the crash
// for what it was.
extern "C" void OnCrash(int signal_number) {
  Release();
  SetDisposition(signal_number, SIG_DFL, NoSignals(), 0);
  // Still blocked while this handler runs: delivered as soon as it returns, or at once for a
  // fault that the returning instruction raises again.
  raise(signal_number);
}

}  // namespace

void InstallKeyWaitHandlers() {
  const sigset_t mask = KeyWaitSignals();
  // No SA_RESTART: every call that waits repeats itself on EINTR where it must, and the wait
  // for a key has to wake up to turn the signal into an event.
  SetDisposition(SIGINT, OnInterrupt, mask, 0);
  // The stops from outside give the modes back first, whichever of the three it is.
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SetDisposition(signal_number, OnStopRequest, mask, 0);
  }
  SetDisposition(SIGCONT, OnContinue, mask, 0);
}

void InstallEndHandlers(ReleaseAtEnd release) {
  g_release.store(release);
  // Nothing else runs on top of an ending process's handler.
  sigset_t all;
  sigfillset(&all);
  for (int signal_number : kTerminationSignals)
    SetDisposition(signal_number, OnTermination, all, 0);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    SetDisposition(signal_number, OnTermination, all, 0);
  }
  stack_t crash_stack{};
  crash_stack.ss_sp = g_crash_stack;
  crash_stack.ss_size = sizeof g_crash_stack;
  const int crash_flags = sigaltstack(&crash_stack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int signal_number : kCrashSignals) {
    SetDisposition(signal_number, OnCrash, all, crash_flags);
  }

  SetDisposition(SIGPIPE, SIG_IGN, NoSignals(), 0);
  // A result file past the file-size limit fails its write with EFBIG (a disk write error)
  // instead of killing the process mid-file.
  SetDisposition(SIGXFSZ, SIG_IGN, NoSignals(), 0);
}

sigset_t KeyWaitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTSTP);
  sigaddset(&signals, SIGTTIN);
  sigaddset(&signals, SIGTTOU);
  sigaddset(&signals, SIGCONT);
  return signals;
}

bool KeyWaitEventPending() {
  return g_break.load() || g_stop_requested.load() != 0 || g_continued.load();
}

bool BreakPending() { return g_break.load(); }
bool TakeBreak() { return g_break.exchange(false); }
int TakeStopRequest() { return g_stop_requested.exchange(0); }
bool TakeContinue() { return g_continued.exchange(false); }

void StopAsTheDefaultWould(int stop_signal) {
  struct sigaction ours {};
  SetDisposition(stop_signal, SIG_DFL, NoSignals(), 0, &ours);
  // Stops here until SIGCONT, as that signal: the shell says "Stopped (tty output)" for SIGTTOU.
  raise(stop_signal);
  sigaction(stop_signal, &ours, nullptr);
}

SigttouIgnored::SigttouIgnored() noexcept {
  SetDisposition(SIGTTOU, SIG_IGN, NoSignals(), 0, &previous_);
}

SigttouIgnored::~SigttouIgnored() { sigaction(SIGTTOU, &previous_, nullptr); }

}  // namespace host
