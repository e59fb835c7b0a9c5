// FaultyCalls: the one table of Windows calls that the Windows tests hand to the file system and
// to the writes that must arrive whole. Each call goes to the real one unless a fault meets it: a
// rule such as "the 2nd WriteFile fails with ERROR_DISK_FULL" or "every WriteFile from the 3rd
// on stores one byte". Every call is counted and seen in a log, with the path, the flags and the
// disposition it was made with.
//
// The table holds plain functions, so the faults and the log are the process's: one test at a
// time sets them (Reset, then Add), as GoogleTest runs a binary's tests one after another.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/windows/system_call.h"

namespace windows_test {

// The calls of host::SystemCalls, by name; kAny counts every call together.
enum class Call {
  kCreateFile,
  kGetFileType,
  kGetFileInformation,
  kGetFileAttributes,
  kReadFile,
  kWriteFile,
  kFlushFileBuffers,
  kCloseHandle,
  kMoveFile,
  kDeleteFile,
  kWaitForObjects,
  kCountInputEvents,
  kReadInput,
  kAny,
};

// One call as the table saw it.
struct CallSeen {
  Call call = Call::kAny;
  std::wstring path;  // CreateFile, GetFileAttributes, MoveFile (its source), DeleteFile
  std::wstring to;    // MoveFile
  DWORD flags = 0;    // CreateFile's disposition, MoveFile's flags
};

// What a fault does to a call it meets.
enum class Effect {
  kFail,         // the call is not made: it reports failure with `error` (0: with no number)
  kShortWrite,   // a write stores at most `most_bytes` and reports success (0: stores nothing)
  kHalfWrite,    // a write stores half of its bytes, at least one, and reports success
  kReadNothing,  // a console read reports success with no event read
};

inline constexpr int kEveryCall = -1;

struct Fault {
  Call call = Call::kAny;  // the calls it counts; kAny: every call, numbered together
  int first = 1;           // the first it meets, counting from 1 the calls made after it was added
  int times = 1;           // how many calls in a row it meets; kEveryCall: all from `first` on
  Effect effect = Effect::kFail;
  DWORD error = 0;       // kFail
  DWORD most_bytes = 0;  // kShortWrite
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
  // The paths of the creates of a new file (CREATE_NEW), in order.
  [[nodiscard]] static std::vector<std::wstring> CreatedNames();
};

}  // namespace windows_test
