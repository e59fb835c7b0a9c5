// WriteWhole through a table of calls that writes short, is interrupted or fails on cue: the
// bytes arrive whole and in order, and a failure gives its errno.
#include "host/posix/system_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

namespace host {
namespace {

// What the scripted write does: at most `most_per_write` bytes a call (0: all of them), each
// call interrupted `interruptions` times first, and from the call numbered `failing_call` on
// (counting from 1; 0: never) a failure with `error` (0: a write of no byte).
struct WriteScript {
  std::size_t most_per_write = 0;
  int interruptions = 0;
  int failing_call = 0;
  int error = 0;
};
WriteScript g_script;
std::string g_written;
int g_calls = 0;
int g_interruptions_left = 0;

SystemCalls ScriptedCalls() {
  SystemCalls calls = RealSystemCalls();
  calls.write = [](int, const void* bytes, size_t count) -> ssize_t {
    if (g_interruptions_left > 0) {
      --g_interruptions_left;
      errno = EINTR;
      return -1;
    }
    g_interruptions_left = g_script.interruptions;
    ++g_calls;
    if (g_script.failing_call != 0 && g_calls >= g_script.failing_call) {
      if (g_script.error == 0) return 0;
      errno = g_script.error;
      return -1;
    }
    if (g_script.most_per_write != 0) count = std::min(count, g_script.most_per_write);
    g_written.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
  };
  return calls;
}
const SystemCalls kScriptedCalls = ScriptedCalls();

TEST(PosixSystemCallTest, WriteWholeFinishesShortWritesAndInterruptionsOrGivesTheError) {
  struct Case {
    const char* what;
    WriteScript script;
    int result;
    const char* written;
    int calls;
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
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    g_script = row.script;
    g_written.clear();
    g_calls = 0;
    g_interruptions_left = row.script.interruptions;
    EXPECT_EQ(WriteWhole(1, "attack at dawn", kScriptedCalls), row.result);
    EXPECT_EQ(g_written, row.written);
    EXPECT_EQ(g_calls, row.calls);
  }
  g_calls = 0;
  EXPECT_EQ(WriteWhole(1, "", kScriptedCalls), 0);
  EXPECT_EQ(g_calls, 0) << "nothing to write is no write";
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
