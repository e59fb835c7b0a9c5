// The clock of the key wait: monotonic, so that the Esc wait is never torn or stretched by a
// change of the wall clock, and the instants it gives.
#pragma once

#include <chrono>

namespace host {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

}  // namespace host
