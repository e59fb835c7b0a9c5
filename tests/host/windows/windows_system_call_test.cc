// WriteWhole through the calls that write short or fail on cue: the bytes arrive
// whole and in order, and a failure gives its Windows error, never 0.
#include "host/windows/system_call.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "tests/support/windows/faulty_system_calls.h"

namespace host {
namespace {

using windows_test::Call;
using windows_test::Effect;
using windows_test::FaultyCalls;
using windows_test::kEveryCall;

// What the writes do: at most `most_per_write` bytes a call (0: all of them), and from the call
// numbered `failing_call` on (counting from 1; 0: never) a failure with `error` (kStoresNothing:
// a write of no byte that reports success).
constexpr DWORD kStoresNothing = 0xFFFFFFFF;
struct WriteScript {
  DWORD most_per_write = 0;
  int failing_call = 0;
  DWORD error = 0;
};

void AddFaults(const WriteScript& script) {
  if (script.failing_call != 0) {
    FaultyCalls::Add(
        {.call = Call::kWriteFile,
         .first = script.failing_call,
         .times = kEveryCall,
         .effect = script.error == kStoresNothing ? Effect::kShortWrite : Effect::kFail,
         .error = script.error == kStoresNothing ? 0 : script.error});
  }
  if (script.most_per_write != 0) {
    FaultyCalls::Add({.call = Call::kWriteFile,
                      .times = kEveryCall,
                      .effect = Effect::kShortWrite,
                      .most_bytes = script.most_per_write});
  }
}

// A pipe whose reading end the test drains after each write.
class Pipe {
 public:
  Pipe() { CreatePipe(&read_, &write_, nullptr, 4096); }
  ~Pipe() {
    CloseHandle(read_);
    CloseHandle(write_);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  [[nodiscard]] HANDLE writing() const { return write_; }
  // What waits in the pipe now.
  [[nodiscard]] std::string Drained() const {
    std::string bytes;
    DWORD waiting = 0;
    while (PeekNamedPipe(read_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      char buffer[64];
      DWORD read = 0;
      if (!ReadFile(read_, buffer, sizeof buffer < waiting ? sizeof buffer : waiting, &read,
                    nullptr)) {
        break;
      }
      bytes.append(buffer, read);
    }
    return bytes;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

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
  const Pipe pipe;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    AddFaults(row.script);
    EXPECT_EQ(WriteWhole(pipe.writing(), "attack at dawn", FaultyCalls::Table()), row.result);
    EXPECT_EQ(pipe.Drained(), row.written);
    EXPECT_EQ(FaultyCalls::Count(Call::kWriteFile), row.calls);
  }
  FaultyCalls::Reset();
  EXPECT_EQ(WriteWhole(pipe.writing(), "", FaultyCalls::Table()), 0u);
  // A process without the stream (GetStdHandle gives null or an invalid handle) writes nothing.
  EXPECT_EQ(WriteWhole(nullptr, "report", FaultyCalls::Table()), DWORD{ERROR_INVALID_HANDLE});
  EXPECT_EQ(WriteWhole(INVALID_HANDLE_VALUE, "report", FaultyCalls::Table()),
            DWORD{ERROR_INVALID_HANDLE});
  EXPECT_EQ(FaultyCalls::Count(Call::kWriteFile), 0);
}

}  // namespace
}  // namespace host
