// The terminal's wait, in whichever form the build takes (ppoll, or pselect where the system has
// no ppoll): readiness each way, the time running out, and a signal that was blocked before the
// wait and is let in by its mask, which must end the wait at once rather than be lost.
#include "host/posix/descriptor_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(ends_), 0); }
  ~Pipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  [[nodiscard]] int reading() const { return ends_[0]; }
  [[nodiscard]] int writing() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

sigset_t CurrentMask() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

TEST(PosixDescriptorWaitTest, ReportsReadinessEachWayAndTheTimeRunningOut) {
  Pipe pipe;
  const timespec none{0, 0};
  const timespec short_wait{0, 20'000'000};
  struct Case {
    const char* name;
    bool byte_waiting;
    int fd;
    short events;
    int ready;
    short revents;
  };
  const Case cases[] = {
      {"nothing to read: the wait runs out", false, pipe.reading(), POLLIN, 0, 0},
      {"a byte to read", true, pipe.reading(), POLLIN, 1, POLLIN},
      {"room to write", false, pipe.writing(), POLLOUT, 1, POLLOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.byte_waiting) {
      ASSERT_EQ(write(pipe.writing(), "x", 1), 1);
    }
    pollfd descriptor{c.fd, c.events, 0};
    EXPECT_EQ(WaitForDescriptor(descriptor, c.byte_waiting ? &none : &short_wait, CurrentMask()),
              c.ready);
    EXPECT_EQ(descriptor.revents & (POLLIN | POLLOUT), c.revents);
    char byte = 0;
    if (c.byte_waiting) {
      ASSERT_EQ(read(pipe.reading(), &byte, 1), 1);
    }
  }
}

volatile std::sig_atomic_t g_handled = 0;

TEST(PosixDescriptorWaitTest, ASignalBlockedBeforeTheWaitEndsItWhenTheMaskLetsItIn) {
  Pipe pipe;
  struct sigaction handler {};
  handler.sa_handler = [](int) { g_handled = 1; };
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t open_mask;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr1, &open_mask), 0);
  sigdelset(&open_mask, SIGUSR1);
  g_handled = 0;
  raise(SIGUSR1);  // pending, since it is blocked

  // Nothing to read: only the signal can end the wait before its 5 s are up.
  pollfd descriptor{pipe.reading(), POLLIN, 0};
  const timespec bound{5, 0};
  const int ready = WaitForDescriptor(descriptor, &bound, open_mask);
  const int error = errno;
  EXPECT_EQ(ready, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(g_handled, 1);
  // The caller's mask is back after the wait: the signal is blocked again.
  const sigset_t after = CurrentMask();
  EXPECT_EQ(sigismember(&after, SIGUSR1), 1);

  sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace host
