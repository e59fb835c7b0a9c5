// WriteWhole through the system calls that write short, are interrupted or fail on cue: the
// bytes arrive whole and in order, and a failure gives its errno.
#include "host/posix/system_call.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "tests/support/posix/faulty_system_calls.h"

namespace host {
namespace {

using posix_test::Call;
using posix_test::Effect;
using posix_test::Fault;
using posix_test::FaultyCalls;
using posix_test::kEveryCall;

// What the writes do: at most `most_per_write` bytes a call (0: all of them), each write
// interrupted `interruptions` times first, and from the write numbered `failing_write` on
// (counting the writes that store, from 1; 0: never) a failure with `error` (0: a write of no
// byte).
struct WriteScript {
  std::size_t most_per_write = 0;
  int interruptions = 0;
  int failing_write = 0;
  int error = 0;
};

// The script as faults: the writes that store are every (interruptions + 1)th call.
void AddFaults(const WriteScript& script) {
  const int stride = script.interruptions + 1;
  for (int write = 1; write <= 20; ++write) {
    const int call = (write - 1) * stride + 1;
    if (script.interruptions > 0) {
      FaultyCalls::Add({.call = Call::kWrite,
                        .first = call,
                        .times = script.interruptions,
                        .effect = Effect::kFail,
                        .error = EINTR});
    }
    const int storing = call + script.interruptions;
    if (script.failing_write != 0 && write >= script.failing_write) {
      FaultyCalls::Add({.call = Call::kWrite,
                        .first = storing,
                        .times = kEveryCall,
                        .effect = script.error == 0 ? Effect::kShortWrite : Effect::kFail,
                        .error = script.error});
      return;
    }
    if (script.most_per_write != 0) {
      FaultyCalls::Add({.call = Call::kWrite,
                        .first = storing,
                        .effect = Effect::kShortWrite,
                        .most_bytes = script.most_per_write});
    }
  }
}

// What a pipe's reading end holds now.
std::string Drained(int pipe_end) {
  std::string bytes;
  char buffer[64];
  for (ssize_t count; (count = read(pipe_end, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, count);
  return bytes;
}

TEST(PosixSystemCallTest, WriteWholeFinishesShortWritesAndInterruptionsOrGivesTheError) {
  struct Case {
    const char* what;
    WriteScript script;
    int result;
    const char* written;
    int calls;  // the writes that stored or failed for good, interruptions not counted
  };
  const Case cases[] = {
      // Whole.
      {"one write takes everything", {}, 0, "attack at dawn", 1},
      {"three bytes a write", {3, 0, 0, 0}, 0, "attack at dawn", 5},
      {"interrupted twice before every write", {3, 2, 0, 0}, 0, "attack at dawn", 5},
      // Failed: what went out before stays out.
      {"the first write fails", {0, 0, 1, ENOSPC}, ENOSPC, "", 1},
      {"the third write fails", {3, 1, 3, EPIPE}, EPIPE, "attack", 3},
      {"a write that stores nothing and says nothing", {5, 0, 2, 0}, EIO, "attac", 2},
  };
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_NONBLOCK), 0);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    AddFaults(row.script);
    EXPECT_EQ(WriteWhole(pipe_ends[1], "attack at dawn", FaultyCalls::Table()), row.result);
    EXPECT_EQ(Drained(pipe_ends[0]), row.written);
    EXPECT_EQ(FaultyCalls::Count(Call::kWrite), row.calls * (row.script.interruptions + 1));
  }
  FaultyCalls::Reset();
  EXPECT_EQ(WriteWhole(pipe_ends[1], "", FaultyCalls::Table()), 0);
  EXPECT_EQ(FaultyCalls::Count(Call::kWrite), 0) << "nothing to write is no write";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST(PosixSystemCallTest, RetryInterruptedRepeatsOnlyWhileTheCallIsInterrupted) {
  int calls = 0;
  EXPECT_EQ(RetryInterrupted([&] {
              errno = ++calls < 3 ? EINTR : 0;
              return calls < 3 ? -1 : 7;
            }),
            7);
  EXPECT_EQ(calls, 3);
  calls = 0;
  EXPECT_EQ(RetryInterrupted([&] {
              ++calls;
              errno = EIO;
              return -1;
            }),
            -1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(errno, EIO);
}

}  // namespace
}  // namespace host
