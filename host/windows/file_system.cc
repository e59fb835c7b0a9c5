#include "host/windows/file_system.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <ntsecapi.h>

#include <cstring>
#include <cwchar>

#include "host/temporary_name.h"
#include "host/windows/error_codes.h"
#include "text/cp866.h"

namespace host {
namespace {

// The temporary file that is not yet renamed or removed. The lock keeps the control handler's
// thread from reading the name while it is being recorded or forgotten.
SRWLOCK g_unfinished_lock = SRWLOCK_INIT;
wchar_t g_unfinished_path[kPathCapacity];
bool g_unfinished_recorded = false;

// A name of the program (code page 866 bytes) as the characters it shows, for the wide calls.
// False for a name too long for the room.
bool WideName(const char* path, wchar_t (&wide)[kPathCapacity]) {
  std::size_t length = 0;
  for (; path[length] != '\0'; ++length) {
    if (length + 1 >= kPathCapacity) return false;
    wide[length] =
        static_cast<wchar_t>(text::kCp866Glyphs[static_cast<std::uint8_t>(path[length])]);
  }
  wide[length] = L'\0';
  return true;
}

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

RunTimeCode LastErrorCode() { return RunTimeCodeFor(GetLastError()); }

// 64 unpredictable bits for a temporary name; where the system has none to give, a mix of the
// clock, the process number and a counter, which only has to differ between tries.
std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
  if (RtlGenRandom(&bits, sizeof bits)) return bits;
  static std::uint64_t state = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return MixedFallbackBits(state, static_cast<std::uint64_t>(now.QuadPart),
                           static_cast<std::uint64_t>(GetCurrentProcessId()));
}

void FillSuffix(char* suffix) {
  // Letters of one case only: Windows' names ignore case, so two suffixes that differ only
  // in case would name one file.
  FillTemporarySuffix(RandomBits(), "abcdefghijklmnopqrstuvwxyz0123456789", suffix);
}

class UnfinishedLock {
 public:
  UnfinishedLock() { AcquireSRWLockExclusive(&g_unfinished_lock); }
  ~UnfinishedLock() { ReleaseSRWLockExclusive(&g_unfinished_lock); }
  UnfinishedLock(const UnfinishedLock&) = delete;
  UnfinishedLock& operator=(const UnfinishedLock&) = delete;
};

void ForgetUnfinished(const wchar_t* path) {
  const UnfinishedLock lock;
  if (g_unfinished_recorded && std::wcscmp(g_unfinished_path, path) == 0) {
    g_unfinished_recorded = false;
  }
}

}  // namespace

bool OwnerOnlySecurity::Build() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  const BOOL got = GetTokenInformation(token, TokenUser, user_, sizeof user_, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!got) {
    SetLastError(error);
    return false;
  }
  PSID user = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
  if (!InitializeAcl(reinterpret_cast<ACL*>(acl_), sizeof acl_, ACL_REVISION) ||
      !AddAccessAllowedAce(reinterpret_cast<ACL*>(acl_), ACL_REVISION, kOwnerOnlyAccess, user) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_), FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return false;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  return true;
}

OpenResult WindowsFileSystem::OpenForReading(const char* path) {
  wchar_t wide[kPathCapacity];
  if (!WideName(path, wide)) return {kNoFile, kPathNotFound};
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory is refused by the open itself (5).
  HANDLE file = calls_.create_file(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) return {kNoFile, LastErrorCode()};
  BY_HANDLE_FILE_INFORMATION information{};
  if (calls_.get_file_type(file) != FILE_TYPE_DISK ||
      !calls_.get_file_information(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    calls_.close_handle(file);
    return {kNoFile, kFileAccessDenied};
  }
  return {FromHandle(file), kNoError};
}

OpenResult WindowsFileSystem::CreateTemporary(const char* path, FilePermissions permissions,
                                              char (&temporary_path)[kPathCapacity]) {
  temporary_path[0] = '\0';
  char candidate[kPathCapacity];
  // A drive's colon ends a directory too: "C:name" is a name in the current directory of C:.
  const TemporaryNameLayout layout = LayOutTemporaryName(path, "\\/:", candidate);
  if (layout.suffix == nullptr) return {kNoFile, layout.code};
  wchar_t wide[kPathCapacity];
  if (!WideName(path, wide)) return {kNoFile, kPathNotFound};
  const DWORD existing = calls_.get_file_attributes(wide);
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {kNoFile, kFileAccessDenied};
  }

  OwnerOnlySecurity owner_only;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (permissions == FilePermissions::kOwnerOnly) {
    if (!owner_only.Build()) return {kNoFile, LastErrorCode()};
    security = owner_only.attributes();
  }

  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    FillSuffix(layout.suffix);
    wchar_t wide_candidate[kPathCapacity];
    if (!WideName(candidate, wide_candidate)) return {kNoFile, kPathNotFound};
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    {
      // The name is recorded before any end can look for it. Deleting is shared, so that an
      // end can remove the file while it is still open.
      const UnfinishedLock lock;
      file = calls_.create_file(wide_candidate, GENERIC_WRITE, FILE_SHARE_DELETE, security,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      if (file != INVALID_HANDLE_VALUE) {
        std::wcscpy(g_unfinished_path, wide_candidate);
        g_unfinished_recorded = true;
      } else {
        error = GetLastError();
      }
    }
    if (file != INVALID_HANDLE_VALUE) {
      std::memcpy(temporary_path, candidate, sizeof candidate);
      return {FromHandle(file), kNoError};
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return {kNoFile, RunTimeCodeFor(error)};
    }
  }
  return {kNoFile, RunTimeCodeFor(ERROR_FILE_EXISTS)};
}

TransferResult WindowsFileSystem::Read(FileHandle file, std::span<std::uint8_t> into) {
  DWORD count = 0;
  if (!calls_.read_file(Handle(file), into.data(), static_cast<DWORD>(into.size()), &count)) {
    return {0, LastErrorCode()};
  }
  return {count, kNoError};
}

TransferResult WindowsFileSystem::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  DWORD count = 0;
  if (!calls_.write_file(Handle(file), bytes.data(), static_cast<DWORD>(bytes.size()), &count)) {
    return {0, LastErrorCode()};
  }
  return {count, kNoError};
}

RunTimeCode WindowsFileSystem::Sync(FileHandle file) {
  return calls_.flush_file_buffers(Handle(file)) ? kNoError : LastErrorCode();
}

RunTimeCode WindowsFileSystem::Close(FileHandle file, IoDirection) {
  // Windows tells a read fault (30) from a write fault (29) itself.
  return calls_.close_handle(Handle(file)) ? kNoError : LastErrorCode();
}

RunTimeCode WindowsFileSystem::Rename(const char* from, const char* to) {
  wchar_t wide_from[kPathCapacity];
  wchar_t wide_to[kPathCapacity];
  if (!WideName(from, wide_from) || !WideName(to, wide_to)) return kPathNotFound;
  if (!calls_.move_file(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastErrorCode();
  }
  ForgetUnfinished(wide_from);
  return kNoError;
}

RunTimeCode WindowsFileSystem::Remove(const char* path) {
  wchar_t wide[kPathCapacity];
  if (!WideName(path, wide)) return kPathNotFound;
  if (!calls_.delete_file(wide)) {
    const DWORD error = GetLastError();
    // A file that is already gone needs no more removing; any other failure leaves the name
    // recorded, so that the end of the process tries once more.
    if (error == ERROR_FILE_NOT_FOUND) ForgetUnfinished(wide);
    return RunTimeCodeFor(error);
  }
  ForgetUnfinished(wide);
  return kNoError;
}

void RemoveUnfinishedFile() noexcept {
  // The lock is held only for a create or a rename, so an end waits for it a little. A crash
  // inside CreateTemporary holds it on this very thread: the name is then not yet recorded,
  // and after the wait there is nothing to remove.
  constexpr int kLockAttempts = 200;
  bool locked = false;
  for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
    locked = TryAcquireSRWLockExclusive(&g_unfinished_lock) != 0;
    if (!locked) Sleep(1);
  }
  if (!locked) return;
  if (g_unfinished_recorded) {
    DeleteFileW(g_unfinished_path);
    g_unfinished_recorded = false;
  }
  ReleaseSRWLockExclusive(&g_unfinished_lock);
}

}  // namespace host
