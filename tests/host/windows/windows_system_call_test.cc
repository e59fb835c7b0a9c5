// WriteWhole through a table of calls that writes short or fails on cue: the bytes arrive
// whole and in order, and a failure gives its Windows error, never 0.
#include "host/windows/system_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace host {
namespace {

// What the scripted write does: at most `most_per_write` bytes a call (0: all of them), and
// from the call numbered `failing_call` on (counting from 1; 0: never) a failure with `error`
// (kStoresNothing: a write of no byte that reports success).
constexpr DWORD kStoresNothing = 0xFFFFFFFF;
struct WriteScript {
  DWORD most_per_write = 0;
  int failing_call = 0;
  DWORD error = 0;
};
WriteScript g_script;
std::string g_written;
int g_calls = 0;

SystemCalls ScriptedCalls() {
  SystemCalls calls = RealSystemCalls();
  calls.write_file = [](HANDLE, const void* bytes, DWORD count, DWORD* written) -> BOOL {
    ++g_calls;
    *written = 0;
    if (g_script.failing_call != 0 && g_calls >= g_script.failing_call) {
      if (g_script.error == kStoresNothing) return TRUE;
      SetLastError(g_script.error);
      return FALSE;
    }
    if (g_script.most_per_write != 0) count = std::min(count, g_script.most_per_write);
    g_written.append(static_cast<const char*>(bytes), count);
    *written = count;
    return TRUE;
  };
  return calls;
}
const SystemCalls kScriptedCalls = ScriptedCalls();
const HANDLE kSomeFile = reinterpret_cast<HANDLE>(0x10);

TEST(WindowsSystemCallTest, WriteWholeFinishesShortWritesOrGivesTheError) {
  struct Case {
    const char* what;
    WriteScript script;
    DWORD result;
    const char* written;
    int calls;
  };
  const Case cases[] = {
      // Whole.
      {"one write takes everything", {}, 0, "attack at dawn", 1},
      {"three bytes a write", {3, 0, 0}, 0, "attack at dawn", 5},
      // Failed: what went out before stays out.
      {"the first write fails: the pipe is closed", {0, 1, ERROR_NO_DATA}, ERROR_NO_DATA, "", 1},
      {"the third write fails: the disk is full",
       {3, 3, ERROR_DISK_FULL},
       ERROR_DISK_FULL,
       "attack",
       3},
      {"a failure without a number", {0, 1, 0}, ERROR_WRITE_FAULT, "", 1},
      {"a write that stores nothing and says nothing",
       {5, 2, kStoresNothing},
       ERROR_WRITE_FAULT,
       "attac",
       2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    g_script = row.script;
    g_written.clear();
    g_calls = 0;
    EXPECT_EQ(WriteWhole(kSomeFile, "attack at dawn", kScriptedCalls), row.result);
    EXPECT_EQ(g_written, row.written);
    EXPECT_EQ(g_calls, row.calls);
  }
  g_script = {};
  g_calls = 0;
  EXPECT_EQ(WriteWhole(kSomeFile, "", kScriptedCalls), 0u);
  // A process without the stream (GetStdHandle gives null or an invalid handle) writes nothing.
  EXPECT_EQ(WriteWhole(nullptr, "report", kScriptedCalls), DWORD{ERROR_INVALID_HANDLE});
  EXPECT_EQ(WriteWhole(INVALID_HANDLE_VALUE, "report", kScriptedCalls),
            DWORD{ERROR_INVALID_HANDLE});
  EXPECT_EQ(g_calls, 0);
}

}  // namespace
}  // namespace host
