// The terminal's one wait: for a descriptor to be ready, with a signal mask of the caller's in
// force during the wait alone, so that a signal blocked until then either ends the wait or was
// seen before it, never lost in between.
#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

namespace host {

// Waits until `descriptor.fd` is ready for `descriptor.events` (POLLIN, POLLOUT), a signal that
// `mask` lets in arrives, or `timeout` passes (null: no end), with `mask` as the process's signal
// mask during the wait alone, and sets `descriptor.revents`. Gives 1 when ready, 0 when the time
// ran out, and -1 with errno (EINTR after a signal) as ppoll does, which it is where the system
// has it. Elsewhere pselect waits instead, for a descriptor below FD_SETSIZE (EINVAL above it):
// it tells no hang-up from readiness, so a terminal that hung up is reported ready, and its read
// or write then fails as it would after a hang-up reported by ppoll.
[[nodiscard]] int WaitForDescriptor(pollfd& descriptor, const timespec* timeout,
                                    const sigset_t& mask);

}  // namespace host
