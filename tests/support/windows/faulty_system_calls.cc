/*
 * Stands between the code under test and the real Windows calls: each entry of the table passes
 * its call to Meet, which counts it, logs it and looks for a fault, then either reports what the
 * fault dictates or forwards to the real table. Faults, counters and log live in one process-wide
 * state without a lock. They outlast a test, so Reset must come before the Adds of the next one.
 */
#include "tests/support/windows/faulty_system_calls.h"

#include <array>

namespace windows_test {
namespace {

// kAny has to stay the last enumerator: its value plus one sizes the counters, giving each kind of
// call a slot and kAny the slot for the total.
constexpr std::size_t kCalls = static_cast<std::size_t>(Call::kAny) + 1;

struct State {
  // Parallel to calls_counted: index i in both belongs to the same fault, so they grow and are
  // cleared together.
  std::vector<Fault> faults;
  std::vector<int> calls_counted;  // for each fault, the calls it has counted
  std::array<int, kCalls> counts{};
  std::vector<CallSeen> log;
};

State& Now() {
  static State state;
  return state;
}

// Counts and logs the call, and gives the fault that meets it, if any: the first added of
// those whose turn it is.
const Fault* Meet(CallSeen seen) {
  // The loop does not stop at the first match, because later faults must count this call too. With
  // first = 2 and times = 2 a fault meets its 2nd and 3rd matching calls and lets the 4th through.
  // The pointer returned points into the fault list, so it holds only until the next Add or Reset.
  State& state = Now();
  ++state.counts[static_cast<std::size_t>(seen.call)];
  ++state.counts[static_cast<std::size_t>(Call::kAny)];
  const Call call = seen.call;
  state.log.push_back(std::move(seen));
  const Fault* meeting = nullptr;
  for (std::size_t i = 0; i < state.faults.size(); ++i) {
    const Fault& fault = state.faults[i];
    if (fault.call != Call::kAny && fault.call != call) continue;
    const int number = ++state.calls_counted[i];
    const bool in_turn =
        number >= fault.first && (fault.times == kEveryCall || number < fault.first + fault.times);
    if (in_turn && meeting == nullptr) meeting = &fault;
  }
  return meeting;
}

// True when the fault fails the call (its error is then set).
bool Fails(const Fault* fault) {
  // A fault with another effect returns false here, so an entry that does not handle that effect
  // makes the real call.
  if (fault == nullptr || fault->effect != Effect::kFail) return false;
  SetLastError(fault->error);
  return true;
}

const host::SystemCalls& Real() { return host::RealSystemCalls(); }

const host::SystemCalls kTable{
    .create_file =
        [](const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
           DWORD disposition, DWORD attributes) {
          if (Fails(Meet({Call::kCreateFile, path, {}, disposition}))) return INVALID_HANDLE_VALUE;
          return Real().create_file(path, access, share, security, disposition, attributes);
        },
    .get_file_type =
        [](HANDLE file) {
          // FILE_TYPE_UNKNOWN can also be a genuine answer; the last error tells a caller which it
          // is, so a fault with error 0 looks like a file of unknown type.
          return Fails(Meet({Call::kGetFileType, {}, {}, 0})) ? DWORD{FILE_TYPE_UNKNOWN}
                                                              : Real().get_file_type(file);
        },
    .get_file_information =
        [](HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
          return Fails(Meet({Call::kGetFileInformation, {}, {}, 0}))
                     ? FALSE
                     : Real().get_file_information(file, information);
        },
    .get_file_attributes =
        [](const wchar_t* path) {
          return Fails(Meet({Call::kGetFileAttributes, path, {}, 0}))
                     ? INVALID_FILE_ATTRIBUTES
                     : Real().get_file_attributes(path);
        },
    .read_file =
        [](HANDLE file, void* into, DWORD count, DWORD* read) {
          return Fails(Meet({Call::kReadFile, {}, {}, 0}))
                     ? FALSE
                     : Real().read_file(file, into, count, read);
        },
    .write_file = [](HANDLE file, const void* bytes, DWORD count, DWORD* written) -> BOOL {
      const Fault* fault = Meet({Call::kWriteFile, {}, {}, 0});
      if (Fails(fault)) return FALSE;
      if (fault != nullptr && fault->effect == Effect::kShortWrite) {
        // Zero bytes are answered without the real call; otherwise the count is capped, so 10
        // bytes with most_bytes 4 store 4, and 3 bytes still store 3.
        if (fault->most_bytes == 0) {
          *written = 0;
          return TRUE;
        }
        count = count < fault->most_bytes ? count : fault->most_bytes;
      }
      // 5 bytes become 2, while a single byte stays 1, so a caller that loops over the remainder
      // still gets to the end.
      if (fault != nullptr && fault->effect == Effect::kHalfWrite && count > 1) count /= 2;
      return Real().write_file(file, bytes, count, written);
    },
    .flush_file_buffers =
        [](HANDLE file) {
          return Fails(Meet({Call::kFlushFileBuffers, {}, {}, 0}))
                     ? FALSE
                     : Real().flush_file_buffers(file);
        },
    .close_handle =
        [](HANDLE file) {
          const Fault* fault = Meet({Call::kCloseHandle, {}, {}, 0});
          // The handle is gone whatever the close reports.
          const BOOL closed = Real().close_handle(file);
          // Fails runs after the real close so that the fault's error is the last one set.
          return Fails(fault) ? FALSE : closed;
        },
    .move_file =
        [](const wchar_t* from, const wchar_t* to, DWORD flags) {
          return Fails(Meet({Call::kMoveFile, from, to, flags}))
                     ? FALSE
                     : Real().move_file(from, to, flags);
        },
    .delete_file =
        [](const wchar_t* path) {
          return Fails(Meet({Call::kDeleteFile, path, {}, 0})) ? FALSE : Real().delete_file(path);
        },
    .wait_for_objects =
        [](DWORD count, const HANDLE* handles, DWORD milliseconds) {
          return Fails(Meet({Call::kWaitForObjects, {}, {}, 0}))
                     ? WAIT_FAILED
                     : Real().wait_for_objects(count, handles, milliseconds);
        },
    .count_input_events =
        [](HANDLE input, DWORD* count) {
          return Fails(Meet({Call::kCountInputEvents, {}, {}, 0}))
                     ? FALSE
                     : Real().count_input_events(input, count);
        },
    .read_input = [](HANDLE input, INPUT_RECORD* into, DWORD length, DWORD* read) -> BOOL {
      const Fault* fault = Meet({Call::kReadInput, {}, {}, 0});
      if (Fails(fault)) return FALSE;
      // The real read is skipped, so pending events stay in the console's queue.
      if (fault != nullptr && fault->effect == Effect::kReadNothing) {
        *read = 0;
        return TRUE;
      }
      return Real().read_input(input, into, length, read);
    },
};

}  // namespace

const host::SystemCalls& FaultyCalls::Table() { return kTable; }

void FaultyCalls::Reset() {
  State& state = Now();
  state.faults.clear();
  state.calls_counted.clear();
  state.counts.fill(0);
  state.log.clear();
}

void FaultyCalls::Add(const Fault& fault) {
  // The counter starts at zero, so calls made before the fault was added do not bring its turn
  // closer.
  Now().faults.push_back(fault);
  Now().calls_counted.push_back(0);
}

int FaultyCalls::Count(Call call) { return Now().counts[static_cast<std::size_t>(call)]; }

// This is the live log, not a copy: later calls extend it and Reset empties it.
const std::vector<CallSeen>& FaultyCalls::Log() { return Now().log; }

std::vector<std::wstring> FaultyCalls::CreatedNames() {
  std::vector<std::wstring> names;
  for (const CallSeen& seen : Now().log) {
    // For a create, flags holds the disposition. Creates that a fault failed are listed too, since
    // Meet logs before the outcome is decided.
    if (seen.call == Call::kCreateFile && seen.flags == CREATE_NEW) names.push_back(seen.path);
  }
  return names;
}

}  // namespace windows_test
