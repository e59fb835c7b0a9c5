// FaultyCalls: the one table of system calls that the POSIX tests hand to the file system and to
// the writes that must arrive whole. Each call goes to the real one unless a fault meets it: a
// rule such as "the 2nd write fails with ENOSPC", "every open fails with EINTR twice", "the 5th
// call of any kind raises SIGTERM after it is made". Every call is counted and seen in a log,
// so that a test can say which calls were made, in what order and with what flags.
//
// The table holds plain functions, so the faults and the log are the process's: one test at a
// time sets them (Reset, then Add), as GoogleTest runs a binary's tests one after another.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/posix/system_call.h"

namespace posix_test {

// The calls of host::SystemCalls, by name; kAny counts every call together.
enum class Call {
  kOpen,
  kFstat,
  kLstat,
  kGetFlags,
  kSetFlags,
  kRead,
  kWrite,
  kFsync,
  kClose,
  kRename,
  kUnlink,
  kAny,
};

// One call as the table saw it.
struct CallSeen {
  Call call = Call::kAny;
  std::string path;           // open, lstat, rename (its source), unlink
  std::string to;             // rename
  int flags = 0;              // open
  int file = -1;              // the handle it was made on, or the one an open gave
  bool on_directory = false;  // an open with O_DIRECTORY, or a call on the handle it gave
};

// What a fault does to a call it meets.
enum class Effect {
  kFail,         // the call is not made: -1 with errno `error`
  kShortWrite,   // a write stores at most `most_bytes` (none at all: 0, with no error)
  kRaiseBefore,  // `signal` is raised, then the call is made
  kRaiseAfter,   // the call is made, then `signal` is raised (errno kept)
};

inline constexpr int kEveryCall = -1;

struct Fault {
  Call call = Call::kAny;  // the calls it counts; kAny: every call, numbered together
  int first = 1;           // the number of the first call it meets, counting from 1
  int times = 1;           // how many calls in a row it meets; kEveryCall: all from `first` on
  Effect effect = Effect::kFail;
  int error = 0;               // kFail
  std::size_t most_bytes = 0;  // kShortWrite
  int signal = 0;              // kRaiseBefore, kRaiseAfter
  // Only the calls on a directory count (an open with O_DIRECTORY, fsync and close of its
  // handle); the others pass untouched and uncounted by this fault.
  bool on_directories_only = false;
};

class FaultyCalls {
 public:
  // The table to hand to the code under test.
  [[nodiscard]] static const host::SystemCalls& Table();
  // No faults, no calls seen.
  static void Reset();
  static void Add(const Fault& fault);
  // How many calls of that kind were made (kAny: all of them), those a fault failed included.
  [[nodiscard]] static int Count(Call call);
  // Every call in the order made.
  [[nodiscard]] static const std::vector<CallSeen>& Log();
  // The paths of the opens that would create a file (O_CREAT), in order.
  [[nodiscard]] static std::vector<std::string> CreatedNames();
};

}  // namespace posix_test
