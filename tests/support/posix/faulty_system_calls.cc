/*
 * Provides a table of system calls that count, log and, on request, disturb each call before or
 * after handing it to the real one. Each entry describes its call in a CallSeen and passes it to
 * Meet, which does the bookkeeping and picks at most one fault; Through or the entry itself then
 * acts on that fault. The entries are captureless lambdas stored as plain functions, so the
 * faults, counts, log and open directories sit in one process-wide State that Reset empties and
 * Add extends.
 */
#include "tests/support/posix/faulty_system_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

namespace posix_test {
namespace {

// Relies on kAny being the last enumerator: its value is the highest index, and it has a slot of
// its own for the total.
constexpr std::size_t kCalls = static_cast<std::size_t>(Call::kAny) + 1;

// faults and calls_counted run in parallel: entry i of one belongs to entry i of the other, so
// they must grow and be cleared together.
struct State {
  std::vector<Fault> faults;
  std::vector<int> calls_counted;  // for each fault, the calls it has counted
  std::array<int, kCalls> counts{};
  std::vector<CallSeen> log;
  std::set<int> directories;  // the handles of the directories open now
};

State& Now() {
  static State state;
  return state;
}

// Counts and logs the call, and gives the fault that meets it, if any: the first added of
// those whose turn it is.
const Fault* Meet(const CallSeen& seen) {
  State& state = Now();
  ++state.counts[static_cast<std::size_t>(seen.call)];
  ++state.counts[static_cast<std::size_t>(Call::kAny)];
  state.log.push_back(seen);
  const Fault* meeting = nullptr;
  for (std::size_t i = 0; i < state.faults.size(); ++i) {
    const Fault& fault = state.faults[i];
    if (fault.call != Call::kAny && fault.call != seen.call) continue;
    if (fault.on_directories_only && !seen.on_directory) continue;
    // The count advances even when an earlier fault has already been chosen, so one fault's
    // numbering never depends on another's. With first = 2 and times = 2, calls 2 and 3 are in
    // turn, and call 4 is not, since 4 < 2 + 2 is false.
    const int number = ++state.calls_counted[i];
    const bool in_turn =
        number >= fault.first && (fault.times == kEveryCall || number < fault.first + fault.times);
    if (in_turn && meeting == nullptr) meeting = &fault;
  }
  return meeting;
}

// Makes the call through the fault that meets it.
template <typename Real>
auto Through(const CallSeen& seen, Real real) -> decltype(real()) {
  const Fault* fault = Meet(seen);
  // kShortWrite matches no branch here, so a call other than write that meets it goes through
  // unchanged.
  if (fault != nullptr && fault->effect == Effect::kFail) {
    errno = fault->error;
    return -1;
  }
  if (fault != nullptr && fault->effect == Effect::kRaiseBefore) raise(fault->signal);
  const auto result = real();
  if (fault != nullptr && fault->effect == Effect::kRaiseAfter) {
    // A signal handler may change errno, so the real call's value is kept across raise for the
    // caller to read.
    const int error = errno;
    raise(fault->signal);
    errno = error;
  }
  return result;
}

bool OnDirectory(int file) { return Now().directories.count(file) != 0; }

const host::SystemCalls kTable{
    .open =
        [](const char* path, int flags, mode_t mode) {
          CallSeen seen{Call::kOpen, path, {}, flags, -1, (flags & O_DIRECTORY) != 0};
          const int file = Through(seen, [&] { return ::open(path, flags, mode); });
          if (file >= 0) {
            // Meet logged the call before the handle was known, with -1, so the entry is completed
            // now. Only a successful open gets this far; a failed one stays at -1.
            Now().log.back().file = file;
            if (seen.on_directory) Now().directories.insert(file);
          }
          return file;
        },
    .fstat =
        [](int file, struct stat* status) {
          return Through({Call::kFstat, {}, {}, 0, file, OnDirectory(file)},
                         [&] { return ::fstat(file, status); });
        },
    .lstat =
        [](const char* path, struct stat* status) {
          return Through({Call::kLstat, path, {}, 0, -1, false},
                         [&] { return ::lstat(path, status); });
        },
    .fcntl_get_flags =
        [](int file) {
          return Through({Call::kGetFlags, {}, {}, 0, file, OnDirectory(file)},
                         [&] { return ::fcntl(file, F_GETFL); });
        },
    .fcntl_set_flags =
        [](int file, int flags) {
          return Through({Call::kSetFlags, {}, {}, flags, file, OnDirectory(file)},
                         [&] { return ::fcntl(file, F_SETFL, flags); });
        },
    .read =
        [](int file, void* into, size_t count) {
          return Through({Call::kRead, {}, {}, 0, file, OnDirectory(file)},
                         [&] { return ::read(file, into, count); });
        },
    .write = [](int file, const void* bytes, size_t count) -> ssize_t {
      // Write does not use Through because a short write has to change the count before the real
      // call. Asked for 10 bytes with most_bytes = 4, it passes on 4 and returns what the real
      // write reports.
      const Fault* fault = Meet({Call::kWrite, {}, {}, 0, file, OnDirectory(file)});
      if (fault != nullptr && fault->effect == Effect::kFail) {
        errno = fault->error;
        return -1;
      }
      if (fault != nullptr && fault->effect == Effect::kShortWrite) {
        if (fault->most_bytes == 0) return 0;
        count = std::min(count, fault->most_bytes);
      }
      if (fault != nullptr && fault->effect == Effect::kRaiseBefore) raise(fault->signal);
      const ssize_t written = ::write(file, bytes, count);
      if (fault != nullptr && fault->effect == Effect::kRaiseAfter) {
        const int error = errno;
        raise(fault->signal);
        errno = error;
      }
      return written;
    },
    .fsync =
        [](int file) {
          return Through({Call::kFsync, {}, {}, 0, file, OnDirectory(file)},
                         [&] { return ::fsync(file); });
        },
    .close =
        [](int file) {
          // The handle is forgotten first because the system may give the same number to a later
          // open of a regular file. What erase returns still tells Meet whether this close was on
          // a directory.
          const bool directory = Now().directories.erase(file) != 0;
          const Fault* fault = Meet({Call::kClose, {}, {}, 0, file, directory});
          if (fault != nullptr && fault->effect == Effect::kRaiseBefore) raise(fault->signal);
          // Linux releases the handle even when it reports the close as failed or interrupted.
          const int closed = ::close(file);
          if (fault != nullptr && fault->effect == Effect::kRaiseAfter) {
            const int error = errno;
            raise(fault->signal);
            errno = error;
          }
          // Unlike in Through, the real close has already been made here, so an injected failure
          // replaces only the result and errno, and no handle leaks.
          if (fault != nullptr && fault->effect == Effect::kFail) {
            errno = fault->error;
            return -1;
          }
          return closed;
        },
    .rename =
        [](const char* from, const char* to) {
          return Through({Call::kRename, from, to, 0, -1, false},
                         [&] { return ::rename(from, to); });
        },
    .unlink =
        [](const char* path) {
          return Through({Call::kUnlink, path, {}, 0, -1, false}, [&] { return ::unlink(path); });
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
  // This forgets the directory handles without closing them; one still open would count as no
  // directory from here on.
  state.directories.clear();
}

void FaultyCalls::Add(const Fault& fault) {
  // A new fault numbers calls from the moment it is added: if three writes came before, its first
  // = 1 means the fourth. Count still includes those three.
  Now().faults.push_back(fault);
  Now().calls_counted.push_back(0);
}

int FaultyCalls::Count(Call call) { return Now().counts[static_cast<std::size_t>(call)]; }

const std::vector<CallSeen>& FaultyCalls::Log() { return Now().log; }

std::vector<std::string> FaultyCalls::CreatedNames() {
  std::vector<std::string> names;
  for (const CallSeen& seen : Now().log) {
    // Opens are logged before they are made, so a name whose creation failed is listed too, and a
    // name tried twice appears twice.
    if (seen.call == Call::kOpen && (seen.flags & O_CREAT) != 0) names.push_back(seen.path);
  }
  return names;
}

}  // namespace posix_test
