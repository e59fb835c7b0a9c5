#include "host/posix/file_system.h"

#include <fcntl.h>
#if VIGENERE_HAVE_SYS_RANDOM_H
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/posix/error_codes.h"
#include "host/posix/system_call.h"
#include "host/temporary_name.h"

namespace host {
namespace {

// The temporary file that is not yet renamed or removed. The path is complete before the flag
// is set, and the flag is cleared before the path changes, so a signal handler that sees the
// flag set reads a whole path.
char g_unfinished_path[kPathCapacity];
volatile std::sig_atomic_t g_unfinished_recorded = 0;

void RecordUnfinished(const char* path) {
  std::strcpy(g_unfinished_path, path);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_unfinished_recorded = 1;
}

void ForgetUnfinished(const char* path) {
  if (g_unfinished_recorded != 0 && std::strcmp(g_unfinished_path, path) == 0) {
    g_unfinished_recorded = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

// Keeps every signal that can be blocked away while it lives, so that no handler runs between
// the creation of a temporary file and the recording of its name.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

int Descriptor(FileHandle file) { return static_cast<int>(file); }

void CloseQuietly(const SystemCalls& calls, int file) {
  const int saved = errno;
  calls.close(file);
  errno = saved;
}

// 64 unpredictable bits for a temporary name, from getrandom without waiting where the system
// has it, else from POSIX's getentropy; where none are given at once, a mix of the clock, the
// process number and a counter, which only has to differ between tries.
std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
#if VIGENERE_HAVE_GETRANDOM
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
#elif VIGENERE_HAVE_GETENTROPY
  if (getentropy(&bits, sizeof bits) == 0) return bits;
#endif
  static std::uint64_t state = 0;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return MixedFallbackBits(state, static_cast<std::uint64_t>(now.tv_nsec),
                           static_cast<std::uint64_t>(getpid()));
}

void FillSuffix(char* suffix) {
  FillTemporarySuffix(RandomBits(),
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", suffix);
}

}  // namespace

OpenResult PosixFileSystem::OpenForReading(const char* path) {
  const int file = RetryInterrupted(
      [&] { return calls_.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0); });
  if (file < 0) return {kNoFile, RunTimeCodeFor(errno, IoDirection::kReading)};

  struct stat status {};
  if (RetryInterrupted([&] { return calls_.fstat(file, &status); }) != 0) {
    const int error = errno;
    CloseQuietly(calls_, file);
    return {kNoFile, RunTimeCodeFor(error, IoDirection::kReading)};
  }
  if (!S_ISREG(status.st_mode)) {
    CloseQuietly(calls_, file);
    return {kNoFile, kFileAccessDenied};
  }

  // Only the open had to be non-blocking; reads of a regular file wait as they always do.
  const int flags = RetryInterrupted([&] { return calls_.fcntl_get_flags(file); });
  if (flags < 0 ||
      RetryInterrupted([&] { return calls_.fcntl_set_flags(file, flags & ~O_NONBLOCK); }) != 0) {
    const int error = errno;
    CloseQuietly(calls_, file);
    return {kNoFile, RunTimeCodeFor(error, IoDirection::kReading)};
  }
  return {file, kNoError};
}

OpenResult PosixFileSystem::CreateTemporary(const char* path, FilePermissions permissions,
                                            char (&temporary_path)[kPathCapacity]) {
  temporary_path[0] = '\0';
  char candidate[kPathCapacity];
  const TemporaryNameLayout layout = LayOutTemporaryName(path, "/", candidate);
  if (layout.suffix == nullptr) return {kNoFile, layout.code};
  struct stat existing {};
  if (RetryInterrupted([&] { return calls_.lstat(path, &existing); }) == 0 &&
      S_ISDIR(existing.st_mode)) {
    return {kNoFile, RunTimeCodeFor(EISDIR, IoDirection::kWriting)};
  }

  const mode_t mode = permissions == FilePermissions::kOwnerOnly ? 0600 : 0666;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    FillSuffix(layout.suffix);
    int file = kNoFile;
    int error = 0;
    {
      const SignalsHeld held;
      file = RetryInterrupted([&] {
        return calls_.open(candidate,
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
      });
      if (file >= 0) {
        RecordUnfinished(candidate);
      } else {
        error = errno;
      }
    }
    if (file >= 0) {
      std::memcpy(temporary_path, candidate, sizeof candidate);
      return {file, kNoError};
    }
    if (error != EEXIST) return {kNoFile, RunTimeCodeFor(error, IoDirection::kWriting)};
  }
  return {kNoFile, RunTimeCodeFor(EEXIST, IoDirection::kWriting)};
}

TransferResult PosixFileSystem::Read(FileHandle file, std::span<std::uint8_t> into) {
  const ssize_t count =
      RetryInterrupted([&] { return calls_.read(Descriptor(file), into.data(), into.size()); });
  if (count < 0) return {0, RunTimeCodeFor(errno, IoDirection::kReading)};
  return {static_cast<std::size_t>(count), kNoError};
}

TransferResult PosixFileSystem::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  const ssize_t count =
      RetryInterrupted([&] { return calls_.write(Descriptor(file), bytes.data(), bytes.size()); });
  if (count < 0) return {0, RunTimeCodeFor(errno, IoDirection::kWriting)};
  return {static_cast<std::size_t>(count), kNoError};
}

RunTimeCode PosixFileSystem::Sync(FileHandle file) {
  // Only an interruption is repeated: after a real failure the kernel may have dropped the
  // unwritten pages, and a second fsync could report success for data that is lost.
  if (RetryInterrupted([&] { return calls_.fsync(Descriptor(file)); }) == 0) return kNoError;
  return RunTimeCodeFor(errno, IoDirection::kWriting);
}

RunTimeCode PosixFileSystem::Close(FileHandle file, IoDirection direction) {
  if (calls_.close(Descriptor(file)) == 0 || errno == EINTR) return kNoError;
  return RunTimeCodeFor(errno, direction);
}

RunTimeCode PosixFileSystem::Rename(const char* from, const char* to) {
  // Opened before the rename, so that nothing about the directory is learned once the new file
  // stands.
  const int directory = OpenDirectoryOf(to);
  if (RetryInterrupted([&] { return calls_.rename(from, to); }) != 0) {
    const int error = errno;
    if (directory >= 0) CloseQuietly(calls_, directory);
    return RunTimeCodeFor(error, IoDirection::kWriting);
  }
  ForgetUnfinished(from);
  // The replacement is done: the name holds the whole new file, whatever the flush gives.
  // Flushed once, like the file: a second try after a failure could report success falsely.
  if (directory >= 0) {
    static_cast<void>(RetryInterrupted([&] { return calls_.fsync(directory); }));
    CloseQuietly(calls_, directory);
  }
  return kNoError;
}

int PosixFileSystem::OpenDirectoryOf(const char* path) {
  char directory[kPathCapacity] = ".";
  if (const char* slash = std::strrchr(path, '/'); slash != nullptr) {
    // "/name" lives in "/"; "a/b/name" in "a/b".
    const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= sizeof directory) return -1;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  return RetryInterrupted(
      [&] { return calls_.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0); });
}

RunTimeCode PosixFileSystem::Remove(const char* path) {
  if (RetryInterrupted([&] { return calls_.unlink(path); }) != 0) {
    const int error = errno;
    // A file that is already gone needs no more removing; any other failure leaves the name
    // recorded, so that the end of the process tries once more.
    if (error == ENOENT) ForgetUnfinished(path);
    return RunTimeCodeFor(error, IoDirection::kWriting);
  }
  ForgetUnfinished(path);
  return kNoError;
}

void RemoveUnfinishedFile() noexcept {
  if (g_unfinished_recorded == 0) return;
  const int saved = errno;
  ::unlink(g_unfinished_path);
  g_unfinished_recorded = 0;
  errno = saved;
}

}  // namespace host
