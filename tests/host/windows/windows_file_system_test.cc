// The Windows file system on wine's drives: the codes of the failures a user meets, the result
// file that replaces its name whole or not at all, the key file's security descriptor, and a
// full disk.
#include "host/windows/file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "text/short_text.h"
#include "textio/io_state.h"
#include "textio/text_file.h"

// After the program's headers: aclapi.h declares a global type named byte.
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <sddl.h>

#include "tests/support/windows/faulty_system_calls.h"
#include "tests/support/windows/files.h"

namespace host {
namespace {

using windows_test::Call;
using windows_test::Effect;
using windows_test::FaultyCalls;
using windows_test::RemoveTree;
using windows_test::WholeFile;

// Widens one char at a time, without any decoding, so a name survives only when it is plain ASCII,
// as the names these tests make up are.
std::wstring Wide(const std::string& name) { return std::wstring(name.begin(), name.end()); }

// CREATE_ALWAYS empties a file that already exists, so the same name can be set up again for each
// case of a table. The handle is closed before returning, because its share mode of 0 would
// otherwise refuse every later open. A failing ASSERT leaves this helper alone, and the calling
// test goes on.
void WriteWholeFile(const std::string& name, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// The names in the current directory, "." and ".." left out.
std::vector<std::string> Names(const std::string& pattern = "*") {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  // A pattern that matches nothing ends here with an empty list, which is what the tests compare
  // with when they expect no file to be left.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on past
    // "." and "..".
    if (name == L"." || name == L"..") continue;
    names.emplace_back(name.begin(), name.end());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Each test in a fresh directory of its own, which is the current directory meanwhile.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // tests of one process apart. GetTempPathW's result ends in a backslash, so the name is
    // appended directly. CreateDirectoryW fails on a directory that exists, so a clash would stop
    // the test instead of mixing its files with another's.
    directory_ = std::wstring(temporary) + L"vigenere-files-" +
                 std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(now.QuadPart);
    ASSERT_TRUE(CreateDirectoryW(directory_.c_str(), nullptr));
    // Remembered before the switch below, because TearDown has to go back there.
    GetCurrentDirectoryW(MAX_PATH, previous_);
    ASSERT_TRUE(SetCurrentDirectoryW(directory_.c_str()));
  }
  void TearDown() override {
    // The process has to leave the directory first, since Windows does not remove a directory that
    // is some process's current one. GoogleTest runs TearDown after a failed ASSERT too, so a
    // broken test still cleans up.
    SetCurrentDirectoryW(previous_);
    RemoveTree(directory_);
  }

  // Writes `text` as a result file through the text files, as the program does.
  RunTimeCode StoreThroughTextFiles(const char* name, const std::string& text,
                                    FilePermissions permissions) {
    // No step's outcome is looked at on the way: a failure of the create, a write or the close is
    // read from the IoState once, after CloseFile. The IoState is declared before the TextFile
    // that refers to it, so it also outlives it.
    textio::IoState io;
    textio::TextFile record(file_system, io);
    record.CreateForWriting(name, permissions);
    // A ShortText holds at most kCapacity characters, 255 by the 510 that two full ones give in
    // the store test below, so longer text goes in pieces: 600 characters become 255, 255 and 90.
    // An empty text makes no write at all and still creates and closes the file.
    for (std::size_t at = 0; at < text.size(); at += text::ShortText::kCapacity) {
      record.WriteText(
          text::ShortText(std::string_view(text).substr(at, text::ShortText::kCapacity)));
    }
    record.CloseFile();
    return io.PendingIoCode;
  }

  // Built without a call table, so the faults queued in FaultyCalls are meant for the derived
  // fixture's `counted`, not for this one.
  WindowsFileSystem file_system;
  std::wstring directory_;
  wchar_t previous_[MAX_PATH] = {};
};

TEST_F(WindowsFileSystemTest, OpeningForReadingAnswersWithTheCodesOfTheFailures) {
  ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
  WriteWholeFile("held.txt", "held");
  // Another program holds the file and shares it with nobody.
  HANDLE holder = CreateFileW(L"held.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  WriteWholeFile("written.txt", "written");
  // Another program writes the file: a reader sharing only with readers is refused too.
  HANDLE writer = CreateFileW(L"written.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  struct Case {
    const char* path;
    RunTimeCode code;
  };
  // The missing part of the path decides between the first codes: a missing last name is
  // kFileNotFound, a missing directory before it is kPathNotFound, with either separator. A
  // directory and the NUL device both exist, but neither is a file on a disk, and both answer
  // kFileAccessDenied. The two files in use answer with the sharing violation, 32, as it stands.
  constexpr Case kCases[] = {
      {"missing.txt", kFileNotFound},
      {"missing\\v_key.txt", kPathNotFound},
      {"missing/v_key.txt", kPathNotFound},
      {"folder", kFileAccessDenied},
      {"folder\\", kFileAccessDenied},
      {"NUL", kFileAccessDenied},
      {"held.txt", 32},
      {"written.txt", 32},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const OpenResult opened = file_system.OpenForReading(c.path);
    EXPECT_EQ(opened.code, c.code);
    EXPECT_EQ(opened.handle, kNoFile);
    // Reached only when an open succeeded against expectation. Closing the handle then keeps that
    // one failure from also blocking the removal of the directory.
    if (opened.handle != kNoFile)
      static_cast<void>(file_system.Close(opened.handle, IoDirection::kReading));
  }
  // Both handles have to go before TearDown, because neither shares deletion and RemoveTree could
  // not delete the files under them.
  CloseHandle(holder);
  CloseHandle(writer);
}

TEST_F(WindowsFileSystemTest, ReadersShareTheFileAndBothSeparatorsNameIt) {
  ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
  WriteWholeFile("sub\\v_key.txt", "SECRET");
  // The first handle stays open while the second is opened, so the test fails if a reader does not
  // share reading with other readers.
  const OpenResult first = file_system.OpenForReading("sub/v_key.txt");
  ASSERT_EQ(first.code, kNoError);
  const OpenResult second = file_system.OpenForReading("sub\\v_key.txt");
  ASSERT_EQ(second.code, kNoError);
  std::uint8_t bytes[16] = {};
  // The buffer of 16 bytes is larger than the file: a read of fewer bytes, here 6, is a success.
  // The end of the file shows itself in the next read, as a count of 0.
  const TransferResult read = file_system.Read(second.handle, bytes);
  EXPECT_EQ(read.code, kNoError);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), read.count), "SECRET");
  EXPECT_EQ(file_system.Read(second.handle, bytes).count, 0u);
  EXPECT_EQ(file_system.Close(first.handle, IoDirection::kReading), kNoError);
  EXPECT_EQ(file_system.Close(second.handle, IoDirection::kReading), kNoError);
}

TEST_F(WindowsFileSystemTest, TemporaryFilesAreNewBesideTheirNameAndRefusedWhereNoneCanBe) {
  ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
  // CreateTemporary writes the path it chose into these buffers. The caller needs that path later,
  // to remove the file or to rename it to its final name.
  char first[kPathCapacity];
  char second[kPathCapacity];
  const OpenResult a =
      file_system.CreateTemporary("sub/out.txt", FilePermissions::kEveryone, first);
  const OpenResult b =
      file_system.CreateTemporary("sub\\out.txt", FilePermissions::kEveryone, second);
  ASSERT_EQ(a.code, kNoError);
  ASSERT_EQ(b.code, kNoError);
  // The name is the directory with the separator as given, a dot, the file's own name, another dot
  // and a varying part. "sub/.out.txt" is 12 characters, the dot is at index 12, and a total
  // length of 19 leaves 6 characters from index 13, which have to differ between the two files.
  EXPECT_EQ(std::string(first).substr(0, 12), "sub/.out.txt");
  EXPECT_EQ(std::string(second).substr(0, 12), "sub\\.out.txt");
  EXPECT_EQ(std::strlen(first), 19u);
  EXPECT_NE(std::string(first).substr(13), std::string(second).substr(13));
  EXPECT_EQ(Names("sub\\.out.txt.*").size(), 2u);
  EXPECT_EQ(file_system.Close(a.handle, IoDirection::kWriting), kNoError);
  EXPECT_EQ(file_system.Close(b.handle, IoDirection::kWriting), kNoError);
  EXPECT_EQ(file_system.Remove(first), kNoError);
  EXPECT_EQ(file_system.Remove(second), kNoError);

  struct Case {
    const char* path;
    RunTimeCode code;
  };
  constexpr Case kRefused[] = {
      {"sub", kFileAccessDenied},  // a directory of that name could never be replaced
      {"sub\\", kFileAccessDenied},
      {"missing\\out.txt", kPathNotFound},
      {"", kFileNotFound},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.path);
    char name[kPathCapacity];
    const OpenResult refused =
        file_system.CreateTemporary(c.path, FilePermissions::kEveryone, name);
    EXPECT_EQ(refused.code, c.code);
    EXPECT_EQ(refused.handle, kNoFile);
  }
  // Covers two things at once: the refused creates left nothing in the directory, and both
  // temporary files made before them are really gone.
  EXPECT_EQ(Names("sub\\*"), std::vector<std::string>{});
}

TEST_F(WindowsFileSystemTest, AResultReplacesTheOldFileWholeAndLeavesNoTemporaryFile) {
  WriteWholeFile("v_cipher.txt", "the old ciphertext");
  const std::string text(600, 'Q');
  EXPECT_EQ(StoreThroughTextFiles("v_cipher.txt", text, FilePermissions::kEveryone), kNoError);
  EXPECT_EQ(WholeFile(L"v_cipher.txt"), text);
  EXPECT_EQ(Names(), std::vector<std::string>{"v_cipher.txt"});
}

TEST_F(WindowsFileSystemTest, FailuresOfTheFileCallsPassTheirNumbers) {
  // A handle that names nothing.
  const auto nothing = reinterpret_cast<FileHandle>(reinterpret_cast<HANDLE>(0x7FF0));
  std::uint8_t bytes[4] = {};
  // Windows answers a handle that is not open with error 6, which the code table passes through as
  // kInvalidFileHandle. Each of the four operations has to report it itself, as no other call
  // would.
  EXPECT_EQ(file_system.Read(nothing, bytes).code, kInvalidFileHandle);
  EXPECT_EQ(file_system.Write(nothing, bytes).code, kInvalidFileHandle);
  EXPECT_EQ(file_system.Sync(nothing), kInvalidFileHandle);
  EXPECT_EQ(file_system.Close(nothing, IoDirection::kWriting), kInvalidFileHandle);
  EXPECT_EQ(file_system.Rename("missing.txt", "other.txt"), kFileNotFound);
  EXPECT_EQ(file_system.Remove("missing.txt"), kFileNotFound);
  ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
  WriteWholeFile("file.txt", "x");
  // Replacing works for files only: a directory of the target's name refuses the move. The source
  // has to survive that with its content, which the last line checks.
  EXPECT_EQ(file_system.Rename("file.txt", "folder"), kFileAccessDenied);
  EXPECT_EQ(WholeFile(L"file.txt"), "x");
}

TEST_F(WindowsFileSystemTest, AnEndRemovesTheHalfWrittenFileEvenWhileItIsOpen) {
  char name[kPathCapacity];
  const OpenResult created =
      file_system.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, name);
  ASSERT_EQ(created.code, kNoError);
  const std::uint8_t bytes[] = {'A', 'B', 'C'};
  EXPECT_EQ(file_system.Write(created.handle, bytes).count, 3u);
  // Takes no argument: the name of the unfinished file is remembered outside the file system
  // object, from CreateTemporary until a rename or a removal settles it. Here the handle is still
  // open, as it would be when the program is stopped in the middle of a write.
  RemoveUnfinishedFile();
  // The code is dropped on purpose, since the file behind the handle has already been removed and
  // the directory's content is what counts here.
  static_cast<void>(file_system.Close(created.handle, IoDirection::kWriting));
  EXPECT_EQ(Names(), std::vector<std::string>{});

  // Once renamed, the file is the result and no end removes it.
  const OpenResult renamed =
      file_system.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, name);
  ASSERT_EQ(renamed.code, kNoError);
  EXPECT_EQ(file_system.Close(renamed.handle, IoDirection::kWriting), kNoError);
  EXPECT_EQ(file_system.Rename(name, "v_key.txt"), kNoError);
  RemoveUnfinishedFile();
  EXPECT_EQ(Names(), std::vector<std::string>{"v_key.txt"});
}

// --- Failures on cue, through the system-call table ---------------------------------------------

// The next `times` calls of `call` fail with `error`.
void FailNext(Call call, int times, DWORD error) {
  // Fields not named here keep their defaults. A fault that is not used up stays queued for later
  // calls of the same kind, so a test that queues more than it needs has to reset before its next
  // case.
  FaultyCalls::Add({.call = call, .times = times, .effect = Effect::kFail, .error = error});
}

// Each test in a fresh directory, with the calls' faults and counts reset.
class WindowsFileSystemCallsTest : public WindowsFileSystemTest {
 protected:
  void SetUp() override {
    WindowsFileSystemTest::SetUp();
    // The faults, counts and log are static, shared by the tests of the whole program, so whatever
    // one test leaves over would otherwise strike in the next.
    FaultyCalls::Reset();
  }

  // Makes its system calls through the faulty table. Helpers such as WriteWholeFile call Windows
  // directly, so they neither meet a queued fault nor add to the counts.
  WindowsFileSystem counted{FaultyCalls::Table()};
};

TEST_F(WindowsFileSystemCallsTest, AFailingCallOfAStoreKeepsTheOldFileAndGivesItsCode) {
  struct Case {
    const char* what;
    Call call;
    Effect effect;
    DWORD error;
    RunTimeCode code;
  };
  // Each row breaks one call of the sequence create, write, flush, close, move. A half write
  // carries no error number, because the call itself succeeds with too few bytes, and it still has
  // to end as a full disk. The last row is the exception: the attributes are a check made
  // beforehand, and its failure must not stop the store.
  const Case cases[] = {
      {"the create is refused", Call::kCreateFile, Effect::kFail, ERROR_ACCESS_DENIED,
       kFileAccessDenied},
      {"a write fault", Call::kWriteFile, Effect::kFail, ERROR_WRITE_FAULT, kDeviceWriteFault},
      {"the disk is full", Call::kWriteFile, Effect::kFail, ERROR_DISK_FULL, kDiskWriteError},
      {"a short write: the disk is full", Call::kWriteFile, Effect::kHalfWrite, 0, kDiskWriteError},
      {"the flush fails", Call::kFlushFileBuffers, Effect::kFail, ERROR_WRITE_FAULT,
       kDeviceWriteFault},
      {"the close fails", Call::kCloseHandle, Effect::kFail, ERROR_WRITE_FAULT, kDeviceWriteFault},
      {"the move over the name is refused", Call::kMoveFile, Effect::kFail, ERROR_ACCESS_DENIED,
       kFileAccessDenied},
      {"the name's attributes cannot be read: the create goes on", Call::kGetFileAttributes,
       Effect::kFail, ERROR_ACCESS_DENIED, kNoError},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    WriteWholeFile("v_key.txt", "OLD");
    FaultyCalls::Add({.call = row.call, .effect = row.effect, .error = row.error});
    // Longer than a ShortText on purpose: each conversion cuts the 300 characters to 255, so two
    // writes give the 510 expected below.
    const std::string text(300, 'N');
    textio::IoState io;
    textio::TextFile record(counted, io);
    record.CreateForWriting("v_key.txt", FilePermissions::kOwnerOnly);
    record.WriteText(text::ShortText(text));
    record.WriteText(text::ShortText(text));
    record.CloseFile();
    EXPECT_EQ(io.PendingIoCode, row.code);
    EXPECT_EQ(WholeFile(L"v_key.txt"), row.code == kNoError ? std::string(510, 'N') : "OLD");
    EXPECT_EQ(Names(), std::vector<std::string>{"v_key.txt"}) << "no temporary file is left";
    // Proves that the faulty call was made at all. Without it, a row would still pass its other
    // checks if the store ended the same way for another reason.
    EXPECT_GE(FaultyCalls::Count(row.call), 1);
    // After the failure the store still closes and removes its temporary file, so the count shows
    // that neither of these steps flushes again.
    if (row.call == Call::kFlushFileBuffers) {
      EXPECT_EQ(FaultyCalls::Count(Call::kFlushFileBuffers), 1) << "a failed flush is final";
    }
  }
}

TEST_F(WindowsFileSystemCallsTest, AFailingCallOfAReadGivesItsCodeAndReleasesTheFile) {
  struct Case {
    const char* what;
    Call call;
    DWORD error;
    RunTimeCode open_code;
    RunTimeCode read_code;
  };
  // Where open_code is a failure, the loop stops before reading and read_code is not looked at. A
  // type or attributes that cannot be read give kFileAccessDenied, not the number of the failed
  // call: a file that cannot be shown to be an ordinary one is refused like a directory.
  const Case cases[] = {
      {"the open is refused", Call::kCreateFile, ERROR_SHARING_VIOLATION, 32, kNoError},
      {"the type is not to be had", Call::kGetFileType, ERROR_INVALID_HANDLE, kFileAccessDenied,
       kNoError},
      {"the attributes are not to be had", Call::kGetFileInformation, ERROR_INVALID_HANDLE,
       kFileAccessDenied, kNoError},
      {"a read fault", Call::kReadFile, ERROR_READ_FAULT, kNoError, kDeviceReadFault},
  };
  WriteWholeFile("v_key.txt", "KEY");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FaultyCalls::Reset();
    FailNext(row.call, 1, row.error);
    const OpenResult opened = counted.OpenForReading("v_key.txt");
    EXPECT_EQ(opened.code, row.open_code);
    if (opened.code != kNoError) {
      EXPECT_EQ(opened.handle, kNoFile);
      // A refused create yields no handle, so there is nothing to close. In the other rows the
      // file was already open when the check failed, and it has to be closed exactly once before
      // the error is returned.
      EXPECT_EQ(FaultyCalls::Count(Call::kCloseHandle), row.call == Call::kCreateFile ? 0 : 1)
          << "released";
      continue;
    }
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(counted.Read(opened.handle, bytes).code, row.read_code);
    EXPECT_EQ(counted.Close(opened.handle, IoDirection::kReading), kNoError);
  }
  // Every handle is closed: the file can be deleted at once.
  EXPECT_TRUE(DeleteFileW(L"v_key.txt"));
}

// A name is reported taken as ERROR_FILE_EXISTS by a file system, ERROR_ALREADY_EXISTS by another:
// either way the next try takes a fresh name.
TEST_F(WindowsFileSystemCallsTest, TakenTemporaryNamesAreSkipped) {
  for (const DWORD taken : {DWORD{ERROR_FILE_EXISTS}, DWORD{ERROR_ALREADY_EXISTS}}) {
    SCOPED_TRACE(taken);
    FaultyCalls::Reset();
    char temporary[kPathCapacity];
    // Three refusals and one success make the four names expected below, since the log keeps the
    // names of failed creates too.
    FailNext(Call::kCreateFile, 3, taken);
    const OpenResult created =
        counted.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, temporary);
    ASSERT_EQ(created.code, kNoError);
    const std::vector<std::wstring> created_names = FaultyCalls::CreatedNames();
    EXPECT_EQ(created_names.size(), 4u);
    EXPECT_EQ(std::set<std::wstring>(created_names.begin(), created_names.end()).size(), 4u)
        << "each try takes another name";
    EXPECT_EQ(created_names.back(), Wide(temporary));
    EXPECT_EQ(counted.Close(created.handle, IoDirection::kWriting), kNoError);
    EXPECT_EQ(counted.Remove(temporary), kNoError);

    // A directory where every name seems taken gives up instead of trying forever.
    FailNext(Call::kCreateFile, 1000, taken);
    // Both errors end as ERROR_FILE_EXISTS, 80, once the tries run out, whichever of them the file
    // system reported.
    EXPECT_EQ(counted.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, temporary).code,
              RunTimeCode{ERROR_FILE_EXISTS});
    // The count has run since Reset and includes the four creates above, so giving up has to come
    // after at most 995 tries, before the queued faults run out and a create succeeds.
    EXPECT_LT(FaultyCalls::Count(Call::kCreateFile), 1000);
    EXPECT_EQ(Names(), std::vector<std::string>{});
  }
}

// The move over the name replaces the old file and returns only once the move is on the disk
// (write-through), so that a power cut after it keeps the new file.
TEST_F(WindowsFileSystemCallsTest, TheMoveOverTheNameReplacesAndWritesThrough) {
  WriteWholeFile("v_key.txt", "OLD");
  textio::IoState io;
  textio::TextFile record(counted, io);
  record.CreateForWriting("v_key.txt", FilePermissions::kOwnerOnly);
  record.WriteText(text::ShortText("NEW"));
  record.CloseFile();
  EXPECT_EQ(io.PendingIoCode, kNoError);
  EXPECT_EQ(WholeFile(L"v_key.txt"), "NEW");
  std::vector<DWORD> move_flags;
  for (const windows_test::CallSeen& seen : FaultyCalls::Log()) {
    if (seen.call != Call::kMoveFile) continue;
    move_flags.push_back(seen.flags);
    EXPECT_TRUE(seen.to.ends_with(L"v_key.txt"));
  }
  // Comparing the whole list demands exactly one move with exactly these two flags: a second move,
  // or a further flag, fails as well.
  EXPECT_EQ(move_flags, std::vector<DWORD>{MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH});
}

TEST_F(WindowsFileSystemCallsTest, ARemovalThatFailsLeavesTheNameForTheEndToRemove) {
  char temporary[kPathCapacity];
  const OpenResult created =
      counted.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, temporary);
  ASSERT_EQ(created.code, kNoError);
  EXPECT_EQ(counted.Close(created.handle, IoDirection::kWriting), kNoError);
  // One fault only, so that the removal made by RemoveUnfinishedFile afterwards goes through.
  FailNext(Call::kDeleteFile, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(counted.Remove(temporary), kFileAccessDenied);
  EXPECT_EQ(Names(".v_key.txt.*").size(), 1u);
  RemoveUnfinishedFile();
  EXPECT_EQ(Names(), std::vector<std::string>{});

  // A file already gone needs no more removing: the end then removes nothing of that name.
  const OpenResult again =
      counted.CreateTemporary("v_key.txt", FilePermissions::kOwnerOnly, temporary);
  ASSERT_EQ(again.code, kNoError);
  EXPECT_EQ(counted.Close(again.handle, IoDirection::kWriting), kNoError);
  // The caller still gets the code of the failed removal, but this particular error also means
  // there is nothing left to remove, unlike the refusal above, after which the name had to be
  // kept.
  FailNext(Call::kDeleteFile, 1, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(counted.Remove(temporary), kFileNotFound);
  // The name is forgotten: a file that now takes it is no half-written result.
  WriteWholeFile(temporary, "another program's");
  RemoveUnfinishedFile();
  EXPECT_EQ(WholeFile(Wide(temporary)), "another program's");
}

// The current user's SID as text.
std::string CurrentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "<no token>";
  // TOKEN_USER holds a pointer, hence the alignment, and the SID it points to is stored behind it
  // in the same buffer. A SID takes at most 68 bytes, so 256 are enough.
  alignas(8) unsigned char user[256];
  DWORD size = 0;
  std::string text = "<no user>";
  if (GetTokenInformation(token, TokenUser, user, sizeof user, &size)) {
    char* sid = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) {
      // Copied before LocalFree releases the text that Windows allocated. On failure the
      // placeholder stays, which cannot equal a real SID because those begin with "S-".
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

// The entries of a descriptor's DACL as "<type> <mask> <SID>".
std::vector<std::string> DaclEntries(PSECURITY_DESCRIPTOR descriptor) {
  std::vector<std::string> entries;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present) {
    entries.push_back("<no DACL>");
    return entries;
  }
  // A DACL that is present but null lets everyone in, and it comes out here as an empty list, just
  // like one without entries. The tests that use this list require an entry for the user, so
  // neither form passes.
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    // Other kinds of entry may be laid out differently, so they are not read as
    // ACCESS_ALLOWED_ACE. They are still listed by their type, a denying entry as "other 1", so
    // that a comparison notices them.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      entries.push_back("other " + std::to_string(header->AceType));
      continue;
    }
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    std::string text = "allow " + std::to_string(allowed->Mask);
    char* sid = nullptr;
    // SidStart is the first DWORD of the SID, which lies inside the entry itself, so its address
    // serves as the SID. The cast is needed because the function takes a pointer to non-const
    // data.
    if (ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &sid)) {
      text += std::string(" ") + sid;
      LocalFree(sid);
    }
    entries.push_back(text);
  }
  return entries;
}

// The entries of a file's DACL, as the file system gives them back.
std::vector<std::string> DaclOf(const std::string& name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = Wide(name);
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"<no security descriptor>"};
  }
  std::vector<std::string> entries = DaclEntries(descriptor);
  // The DACL lies inside the descriptor, so this has to wait until DaclEntries has turned it into
  // strings.
  LocalFree(descriptor);
  return entries;
}

TEST(OwnerOnlySecurity, TheDescriptorLetsTheCurrentUserAloneAndInheritsNothing) {
  OwnerOnlySecurity security;
  ASSERT_TRUE(security.Build());
  PSECURITY_DESCRIPTOR descriptor = security.attributes()->lpSecurityDescriptor;
  ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // A protected DACL takes over no entries from the parent directory, which could otherwise let
  // other users in beside the one entry listed below.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  EXPECT_EQ(
      DaclEntries(descriptor),
      std::vector<std::string>{"allow " + std::to_string(kOwnerOnlyAccess) + " " + CurrentUser()});
  // This is inheritance of another kind: a child process does not receive the open handle.
  EXPECT_FALSE(security.attributes()->bInheritHandle);
}

// A file system that keeps security descriptors gives the key file's back as it was made.
// Wine keeps none: it derives one from the Unix file's mode, which for the key holds nothing
// but the user and the system, and for the ciphertext the default that everyone may read.
TEST_F(WindowsFileSystemTest, TheKeyFileIsTheCurrentUsersAlone) {
  ASSERT_EQ(StoreThroughTextFiles("v_key.txt", "SECRET", FilePermissions::kOwnerOnly), kNoError);
  EXPECT_EQ(WholeFile(L"v_key.txt"), "SECRET");
  const std::vector<std::string> entries = DaclOf("v_key.txt");
  const std::string user = CurrentUser();
  bool users_entry = false;
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    // The SID is what follows the last space. Placeholders and entries of other types give
    // something else, such as "descriptor>" or "1", and fail the check below. The mask is left out
    // of the comparison, as it may come from the Unix mode.
    const std::string sid = entry.substr(entry.rfind(' ') + 1);
    EXPECT_TRUE(sid == user || sid == "S-1-5-18");
    users_entry = users_entry || sid == user;
  }
  // The loop accepts an empty list and one that names just the system, so the user's own entry has
  // to be demanded separately.
  EXPECT_TRUE(users_entry);
}

TEST_F(WindowsFileSystemTest, AFullDiskGives101AndKeepsTheOldFileWhole) {
  char disk[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("VIGENERE_SMALL_DISK", disk, sizeof disk);
  // The length is 0 when the variable is not set, and the size needed when the buffer is too
  // small, in which case the buffer holds no usable path.
  if (length == 0 || length >= sizeof disk) GTEST_SKIP() << "no small disk named";
  // The marker file lies on the small disk itself, so its absence means that the path leads to
  // some other disk. The test must not go on then: it deletes the files it finds there and fills
  // up the space.
  if (GetFileAttributesA((std::string(disk) + "/.small-disk").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the small disk is not mounted (mounting it needs root)";
  }
  ASSERT_TRUE(SetCurrentDirectoryA(disk));
  for (const std::string& name : Names()) {
    if (name != ".small-disk") DeleteFileW(Wide(name).c_str());
  }
  // Written while there is still room, since the test is about what becomes of an old file once
  // the disk is full.
  WriteWholeFile("v_key.txt", "the old key");
  // Fills the disk to its last byte.
  HANDLE filler = CreateFileW(L"filler", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(filler, INVALID_HANDLE_VALUE);
  const std::string block(512, 'F');
  // The limit stops the filling at 1000 blocks of 512 bytes, 512,000 in all, so the disk has to be
  // smaller than that to be full afterwards. A short write counts as full just like a failed one.
  for (int i = 0; i < 1000; ++i) {
    DWORD written = 0;
    if (!WriteFile(filler, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) ||
        written < block.size()) {
      break;
    }
  }
  CloseHandle(filler);

  EXPECT_EQ(StoreThroughTextFiles("v_key.txt", std::string(700, 'K'), FilePermissions::kOwnerOnly),
            kDiskWriteError);
  EXPECT_EQ(WholeFile(L"v_key.txt"), "the old key");
  std::vector<std::string> left = Names();
  // The filler and the marker are expected, so they are taken out first. What remains has to be
  // the old key alone, without a temporary file.
  std::erase(left, std::string("filler"));
  std::erase(left, std::string(".small-disk"));
  EXPECT_EQ(left, std::vector<std::string>{"v_key.txt"});
  // These names are relative to the small disk, so both files have to be deleted before the
  // current directory changes back. TearDown removes the test's own directory and would not reach
  // them.
  DeleteFileW(L"filler");
  DeleteFileW(L"v_key.txt");
  SetCurrentDirectoryW(directory_.c_str());
}

}  // namespace
}  // namespace host
