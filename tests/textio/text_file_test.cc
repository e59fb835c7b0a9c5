// The file record over the in-memory file system: how its buffer goes out, how a result file
// replaces the old one only when whole, what each failure leaves pending, the leading-text read
// and the guarded open.
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_file_system.h"

namespace {

using fakes::Call;
using fakes::FailingFileSystem;
using fakes::FakeFileSystem;
using host::FilePermissions;
using textio::FileState;
using textio::TextFile;

constexpr char kName[] = "v_key.txt";

// Letters that repeat every 26 bytes. As 128 is no multiple of 26, a buffer written twice, left
// out or swapped changes the contents. Even from 'Z' the run ends at 0x73, so it holds no carriage
// return or 0x1A byte that would end a read.
std::string Bytes(std::size_t count, char first = 'A') {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(first + i % 26);
  return bytes;
}

// The fixture's record works on `faults`, which passes on to `disk`. The tests that run a table
// build their own disk and record for each row but share `io`, so a code left pending by one row
// would reach the next.
class TextFileTest : public ::testing::Test {
 protected:
  // Create, write, close: the pattern of the commands, stopping at the first step that leaves
  // a code pending, as their checks do. Gives the pending code.
  std::int16_t Store(std::string_view bytes,
                     FilePermissions permissions = FilePermissions::kEveryone) {
    record.CreateForWriting(kName, permissions);
    if (io.PendingIoCode != 0) return io.PendingIoCode;
    // ShortText keeps 255 bytes, so a longer `bytes` would be stored cut.
    record.WriteText(text::ShortText(bytes));
    if (io.PendingIoCode != 0) return io.PendingIoCode;
    record.CloseFile();
    return io.PendingIoCode;
  }

  // Opens `name` with the guarded open and reads its leading text, then closes it.
  std::optional<std::string> Load(std::size_t max = text::ShortText::kCapacity) {
    // A refused open gives nullopt and an empty file an empty string, so a test can tell them
    // apart. A failure while reading shows only in `io`.
    if (record.OpenForReading(kName) != 0) return std::nullopt;
    const text::ShortText text = record.ReadRestOfLine(max);
    record.CloseFile();
    // The view points into the local `text`, so its bytes are copied into a string before it goes
    // away.
    return std::string(text.view());
  }

  // The order of these members matters: they are built from top to bottom, `faults` holds on to
  // `disk`, and `record` takes `faults` and `io`.
  FakeFileSystem disk;
  FailingFileSystem faults{disk};
  textio::IoState io;
  TextFile record{faults, io};
};

// --- Writing ---------------------------------------------------------------------------------

TEST_F(TextFileTest, WriteOutsAreWholeBuffersAndTheRestGoesAtClose) {
  struct Case {
    std::vector<std::size_t> texts;          // the WriteText calls, by length
    std::vector<std::size_t> while_writing;  // write sizes once the texts are written
    std::vector<std::size_t> after_close;    // all write sizes after CloseFile
  };
  // 200 bytes send out one full buffer of 128 while writing and the other 72 at close. 255 + 255 +
  // 2 is 512, four full buffers, so the close has nothing left to write. A text of 0 bytes writes
  // nothing, yet the file must exist afterwards, empty.
  const Case cases[] = {
      {{0}, {}, {}},
      {{1}, {}, {1}},
      {{127}, {}, {127}},
      {{128}, {128}, {128}},  // the buffer fills on the text's last byte
      {{129}, {128}, {128, 1}},
      {{200}, {128}, {128, 72}},
      {{255}, {128}, {128, 127}},
      {{100, 100}, {128}, {128, 72}},
      {{100, 28, 0}, {128}, {128}},
      {{255, 255, 2}, {128, 128, 128, 128}, {128, 128, 128, 128}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.texts));
    // A new disk for each row, so the list of write sizes starts empty.
    FakeFileSystem fresh;
    TextFile fresh_record(fresh, io);
    fresh_record.CreateForWriting(kName, FilePermissions::kEveryone);
    std::string expected;
    for (std::size_t length : row.texts) {
      // Each text starts at the letter its place in the file calls for, so texts in the wrong
      // order would show: for {100, 100} the second starts at 'W', as 100 % 26 is 22.
      const std::string text = Bytes(length, static_cast<char>('A' + expected.size() % 26));
      expected += text;
      fresh_record.WriteText(text::ShortText(text));
    }
    // Compared before the close, which sends out the remainder and would hide when each write
    // happened.
    EXPECT_EQ(fresh.write_sizes(), row.while_writing);
    fresh_record.CloseFile();
    EXPECT_EQ(io.PendingIoCode, 0);
    EXPECT_EQ(fresh.write_sizes(), row.after_close);
    EXPECT_EQ(fresh.Contents(kName), expected);
    EXPECT_EQ(fresh.Names(), std::vector<std::string>{kName});
    EXPECT_EQ(fresh.open_files(), 0u);
  }
}

TEST_F(TextFileTest, OldFileStaysUntilTheCloseRenamesTheNewOneOverIt) {
  disk.AddFile(kName, "OLD KEY");
  record.CreateForWriting(kName, FilePermissions::kOwnerOnly);
  // 200 bytes are more than the buffer holds, so 128 have already gone out when the old contents
  // are checked; a shorter text would prove nothing here.
  record.WriteText(text::ShortText(Bytes(200)));
  EXPECT_EQ(disk.Contents(kName), "OLD KEY");
  EXPECT_EQ(disk.Names().size(), 2u) << "the bytes go to a temporary file beside the name";

  record.CloseFile();
  EXPECT_EQ(io.PendingIoCode, 0);
  EXPECT_EQ(record.state(), FileState::kClosed);
  EXPECT_EQ(disk.Contents(kName), Bytes(200));
  // The permissions given to CreateForWriting must be those of the file that ends up under the
  // name.
  EXPECT_EQ(disk.Permissions(kName), FilePermissions::kOwnerOnly);
  EXPECT_EQ(disk.Names(), std::vector<std::string>{kName});
  // One flush serves the whole file, though its bytes went out in two writes.
  EXPECT_EQ(faults.calls(Call::kSync), 1);
}

TEST_F(TextFileTest, FailureKeepsOldFileRemovesTemporaryAndLeavesItsCode) {
  enum class Step { kCreate, kWrite, kClose };
  // A failing call answers with `code`, which is then pending; a short write stores only 10
  // bytes, which leaves 101.
  enum class Fault { kFails, kStoresTenBytes };
  struct Case {
    const char* what;
    Call call;
    // Counted from 1 among the calls of the same kind.
    int nth;
    Fault fault;
    host::RunTimeCode code;
    std::size_t text;
    Step step;  // the first step after which the code is pending
  };
  constexpr Fault kFails = Fault::kFails;
  // The text length decides where a write fails. 200 bytes pass the 128-byte buffer, so the first
  // write happens in WriteText and the second, of 72 bytes, in CloseFile; 50 bytes stay in the
  // buffer until the close.
  const Case cases[] = {
      {"create refused", Call::kCreate, 1, kFails, host::kFileAccessDenied, 10, Step::kCreate},
      {"create on a full disk", Call::kCreate, 1, kFails, host::kDiskWriteError, 10, Step::kCreate},
      {"create on a write-protected disk", Call::kCreate, 1, kFails, host::kDiskWriteProtected, 10,
       Step::kCreate},
      {"create in a missing directory", Call::kCreate, 1, kFails, host::kFileNotFound, 10,
       Step::kCreate},
      {"first write-out while writing, disk full", Call::kWrite, 1, kFails, host::kDiskWriteError,
       200, Step::kWrite},
      {"first write-out while writing, short", Call::kWrite, 1, Fault::kStoresTenBytes,
       host::kDiskWriteError, 200, Step::kWrite},
      {"first write-out while writing, device fault", Call::kWrite, 1, kFails,
       host::kDeviceWriteFault, 200, Step::kWrite},
      {"write-out at close, disk full", Call::kWrite, 1, kFails, host::kDiskWriteError, 50,
       Step::kClose},
      {"write-out at close, short", Call::kWrite, 1, Fault::kStoresTenBytes, host::kDiskWriteError,
       50, Step::kClose},
      {"second write-out at close, quota", Call::kWrite, 2, kFails, host::kDiskWriteError, 200,
       Step::kClose},
      {"flush to disk fails", Call::kSync, 1, kFails, host::kDeviceWriteFault, 50, Step::kClose},
      {"close fails", Call::kClose, 1, kFails, host::kDeviceWriteFault, 50, Step::kClose},
      {"close reports a full disk", Call::kClose, 1, kFails, host::kDiskWriteError, 50,
       Step::kClose},
      {"rename refused", Call::kRename, 1, kFails, host::kFileAccessDenied, 50, Step::kClose},
      {"rename across devices", Call::kRename, 1, kFails, host::kHardwareFailure, 50, Step::kClose},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FakeFileSystem old_disk;
    old_disk.AddFile(kName, "OLD KEY", FilePermissions::kOwnerOnly);
    FailingFileSystem failing(old_disk);
    if (row.fault == Fault::kStoresTenBytes) {
      // ShortWrite is given no code; for these rows `code` is only the result expected.
      failing.ShortWrite(row.nth, 10);
    } else {
      failing.FailCall(row.call, row.nth, row.code);
    }
    // The row before ended with a code pending, which would stop this row's writes.
    io.PendingIoCode = 0;
    TextFile failing_record(failing, io);

    failing_record.CreateForWriting(kName, FilePermissions::kOwnerOnly);
    EXPECT_EQ(io.PendingIoCode, row.step == Step::kCreate ? row.code : 0);
    // Called even after a refused create: the record must take the call and leave the first code
    // as it is.
    failing_record.WriteText(text::ShortText(Bytes(row.text)));
    // By now the code of a failed create or write is pending; only the rows that fail in CloseFile
    // still show 0.
    EXPECT_EQ(io.PendingIoCode, row.step == Step::kClose ? 0 : row.code);
    if (row.step == Step::kWrite) {
      EXPECT_EQ(old_disk.Names(), std::vector<std::string>{kName})
          << "the temporary file goes at once, before the program stops";
    }
    // Taken before the close, to show that the 72 bytes left after a failed first write-out are
    // not sent.
    const int writes = failing.calls(Call::kWrite);
    failing_record.CloseFile();
    EXPECT_EQ(io.PendingIoCode, row.code);
    // Rows that fail in the close are left out, since there the writes and the rename may rightly
    // have been tried.
    if (row.step != Step::kClose) {
      EXPECT_EQ(failing.calls(Call::kWrite), writes) << "nothing more goes out after a failure";
      EXPECT_EQ(failing.calls(Call::kRename), 0);
    }

    EXPECT_EQ(failing_record.state(), FileState::kClosed);
    EXPECT_EQ(old_disk.Contents(kName), "OLD KEY");
    EXPECT_EQ(old_disk.Names(), std::vector<std::string>{kName}) << "no temporary file is left";
    EXPECT_EQ(old_disk.open_files(), 0u);
  }
}

TEST_F(TextFileTest, CloseFailureReplacesTheWriteOutsCode) {
  disk.AddFile(kName, "OLD KEY");
  faults.FailCall(Call::kWrite, 1, host::kDiskWriteError);
  faults.FailCall(Call::kClose, 1, host::kDeviceWriteFault);
  record.CreateForWriting(kName, FilePermissions::kEveryone);
  // Three bytes stay in the buffer, so both injected failures happen inside CloseFile: the write
  // first, then the close of the file, whose code is the one that remains.
  record.WriteText(text::ShortText("KEY"));
  record.CloseFile();
  EXPECT_EQ(io.PendingIoCode, host::kDeviceWriteFault);
  EXPECT_EQ(record.state(), FileState::kClosed);
  EXPECT_EQ(disk.Contents(kName), "OLD KEY");
  EXPECT_EQ(disk.Names(), std::vector<std::string>{kName});
}

TEST_F(TextFileTest, FullDiskFailsAtTheFirstWriteOutAndKeepsOldFile) {
  struct Case {
    std::size_t room;  // bytes free beside the old file
    std::size_t text;
    bool fails_while_writing;
  };
  // With 60 bytes free, a 128-byte write-out can store only part of itself. With 19 free, a
  // 20-byte text misses by one byte, which is noticed only when the buffer goes out at close.
  const Case cases[] = {
      {0, 200, true},   // nothing fits: host::kDiskWriteError at the first 128-byte write-out
      {60, 200, true},  // a short write at the first write-out
      {0, 20, false},   // a text that fits in the buffer fails at the latest at close
      {19, 20, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.room << " bytes free, " << row.text << " bytes");
    FakeFileSystem small_disk;
    small_disk.AddFile(kName, "OLD KEY");
    // The old file's own 7 bytes count towards the capacity, so `room` is what is left for the new
    // one.
    small_disk.SetCapacity(7 + row.room);
    // Each row ends with 101 pending, which would stop the next row's writes.
    io.PendingIoCode = 0;
    TextFile small_record(small_disk, io);

    small_record.CreateForWriting(kName, FilePermissions::kOwnerOnly);
    EXPECT_EQ(io.PendingIoCode, 0) << "creating still succeeds";
    small_record.WriteText(text::ShortText(Bytes(row.text)));
    EXPECT_EQ(io.PendingIoCode, row.fails_while_writing ? 101 : 0);
    small_record.CloseFile();
    // Holds for both kinds of row: the close brings the failure out or leaves the earlier code in
    // place.
    EXPECT_EQ(io.PendingIoCode, 101);
    EXPECT_EQ(small_disk.Contents(kName), "OLD KEY");
    EXPECT_EQ(small_disk.Names(), std::vector<std::string>{kName});
  }
}

TEST_F(TextFileTest, PendingCodeStopsWritesButNotOpeningOrClosing) {
  disk.AddFile(kName, "OLD KEY");
  // Set by hand, as if left by an earlier operation. Every step below must leave it unchanged.
  io.PendingIoCode = 106;
  record.CreateForWriting(kName, FilePermissions::kEveryone);
  EXPECT_EQ(record.state(), FileState::kWriting);
  // Long enough to force a write-out if the pending code did not stop it; a short text would only
  // sit in the buffer.
  record.WriteText(text::ShortText(Bytes(200)));
  record.CloseFile();
  EXPECT_EQ(record.state(), FileState::kClosed);
  EXPECT_EQ(io.PendingIoCode, 106);
  EXPECT_TRUE(disk.write_sizes().empty());
  // What was not written is not put in place of the old file.
  EXPECT_EQ(disk.Contents(kName), "OLD KEY");
  EXPECT_EQ(disk.Names(), std::vector<std::string>{kName});
  EXPECT_EQ(disk.open_files(), 0u);
}

TEST_F(TextFileTest, ReadingOrWritingARecordInTheWrongStateIsAnInvalidHandle) {
  disk.AddFile(kName, "KEY");
  ASSERT_EQ(record.OpenForReading(kName), 0);
  // The record is open, but for reading.
  record.WriteText(text::ShortText("X"));
  EXPECT_EQ(io.PendingIoCode, 6);
  // Cleared so that the next checks see only codes raised after this point.
  io.PendingIoCode = 0;
  record.CloseFile();
  ASSERT_EQ(io.PendingIoCode, 0);

  // The record is closed now, so there is nothing to read from: the text is empty and the same
  // code is pending.
  EXPECT_TRUE(record.ReadRestOfLine().empty());
  EXPECT_EQ(io.PendingIoCode, 6);
  io.PendingIoCode = 0;
  record.CloseFile();
  EXPECT_EQ(io.PendingIoCode, 0) << "closing a closed record loses nothing";
  EXPECT_EQ(disk.Contents(kName), "KEY");
}

// --- Reading ---------------------------------------------------------------------------------

TEST_F(TextFileTest, ReadRestOfLineStopsOnlyAtCarriageReturnEndOfTextMaxOrEndOfFile) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    int reads;  // read calls: up to 128 bytes each, and one of 0 bytes at the end of the file
  };
  // The read counts follow from the 128-byte buffer. 5 bytes take one read and a second that finds
  // the end; 128 bytes do the same. 200 bytes and a line end are found in two reads. 255 bytes
  // come as 128 and 127, and no third read looks for the end because the maximum is reached.
  const Case cases[] = {
      {"empty file", "", "", 1},
      {"no line end", "LEMON", "LEMON", 2},
      {"bare line feeds are copied", "le\nmon\n\nX", "le\nmon\n\nX", 2},
      {"carriage return ends it", "ABC\r\nDEF", "ABC", 1},
      {"carriage return first", "\r\nABC", "", 1},
      {"end-of-text byte ends it", std::string("ABC\x1A") + "DEF", "ABC", 1},
      {"across the 128-byte buffer", Bytes(200) + "\r\nZZ", Bytes(200), 2},
      {"carriage return first in the second buffer", Bytes(128) + "\rZZ", Bytes(128), 2},
      {"exactly 128 bytes", Bytes(128), Bytes(128), 2},
      {"cut at 255 bytes", Bytes(300), Bytes(255), 2},
      {"line feeds up to 255 bytes",
       [] {
         // Gives exactly 300 bytes, 100 lines of three. The expected text is the first 255, which
         // is 85 whole lines, so the last byte kept is a line feed.
         std::string lines;
         while (lines.size() < 300) lines += "AB\n";
         return lines;
       }(),
       [] {
         std::string lines;
         while (lines.size() < 300) lines += "AB\n";
         return lines.substr(0, 255);
       }(),
       2},
      {"exactly 255 bytes", Bytes(255), Bytes(255), 2},
      {"256 bytes", Bytes(256), Bytes(255), 2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FakeFileSystem source;
    source.AddFile(kName, row.file);
    // No failure is set up here; this layer serves to count the reads.
    FailingFileSystem counting(source);
    TextFile reading(counting, io);
    ASSERT_EQ(reading.OpenForReading(kName), 0);
    EXPECT_EQ(reading.state(), FileState::kReading);
    const text::ShortText text = reading.ReadRestOfLine();
    EXPECT_EQ(io.PendingIoCode, 0);
    EXPECT_EQ(std::string(text.view()), row.text);
    EXPECT_EQ(counting.calls(Call::kRead), row.reads);
    reading.CloseFile();
    EXPECT_EQ(io.PendingIoCode, 0);
    EXPECT_EQ(source.open_files(), 0u);
  }
}

TEST_F(TextFileTest, ReadRestOfLineKeepsToItsMaximum) {
  disk.AddFile(kName, "ABCDEFGH\r\n");
  // The whole 10-byte file fits in one buffer, so the first three letters need one read.
  EXPECT_EQ(Load(3), "ABC");
  EXPECT_EQ(faults.calls(Call::kRead), 1) << "no refill once the maximum is reached";
  // A freshly opened file's buffer is used up: it takes data first, even for a maximum of 0.
  EXPECT_EQ(Load(0), "");
  // The count runs on over both loads, one read each.
  EXPECT_EQ(faults.calls(Call::kRead), 2);
}

TEST_F(TextFileTest, ReadFailureLeavesItsCodeAndWhatWasReadBefore) {
  struct Case {
    const char* what;
    int nth;                 // the read that fails
    host::RunTimeCode code;  // it answers with, and then leaves pending
    std::size_t text;        // bytes read before the failure
  };
  // When the second read fails, the 128 bytes of the first are still returned, out of 200 in the
  // file.
  const Case cases[] = {
      {"first read, device fault", 1, host::kDeviceReadFault, 0},
      {"second read, device fault", 2, host::kDeviceReadFault, 128},
      {"read of a bad handle", 1, host::kInvalidFileHandle, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FakeFileSystem source;
    source.AddFile(kName, Bytes(200));
    FailingFileSystem failing(source);
    failing.FailCall(Call::kRead, row.nth, row.code);
    io.PendingIoCode = 0;
    TextFile reading(failing, io);
    // The open succeeds even where the first read is set to fail, since reading begins only with
    // ReadRestOfLine.
    ASSERT_EQ(reading.OpenForReading(kName), 0);
    EXPECT_EQ(reading.ReadRestOfLine().size(), row.text);
    EXPECT_EQ(io.PendingIoCode, row.code);
    EXPECT_TRUE(reading.ReadRestOfLine().empty()) << "no reads while a code is pending";
    // Still the number of the failing read: the second ReadRestOfLine made no call.
    EXPECT_EQ(failing.calls(Call::kRead), row.nth);
    // A pending code does not keep the file from being closed, or the handle count below would not
    // be 0.
    reading.CloseFile();
    EXPECT_EQ(reading.state(), FileState::kClosed);
    EXPECT_EQ(source.open_files(), 0u);
  }
}

TEST_F(TextFileTest, CloseFailureOfAFileBeingReadIsAReadFault) {
  disk.AddFile(kName, "KEY");
  faults.FailCall(Call::kClose, 1, host::kDeviceReadFault);
  ASSERT_EQ(record.OpenForReading(kName), 0);
  EXPECT_EQ(std::string(record.ReadRestOfLine().view()), "KEY");
  record.CloseFile();
  EXPECT_EQ(io.PendingIoCode, host::kDeviceReadFault);
  EXPECT_EQ(record.state(), FileState::kClosed);
  // The record passes the direction along with the close, and for a file opened for reading it
  // must be kReading.
  EXPECT_EQ(faults.close_directions(), std::vector<host::IoDirection>{host::IoDirection::kReading});
}

// --- The guarded open ------------------------------------------------------------------------

TEST_F(TextFileTest, GuardedOpenReturnsTheCodeOfAnyRefusalAndClearsIt) {
  // The disk refuses what is no regular file; the refusals injected into the open of a regular
  // file come back as they were answered.
  struct Case {
    const char* what;
    // A plain function pointer, which works because none of the lambdas below captures anything.
    void (*prepare)(FakeFileSystem&);
    host::RunTimeCode code;
    // True where the disk alone would open the file, so the refusal has to be set up in the layer
    // above it.
    bool injected;
  };
  const auto regular_file = [](FakeFileSystem& d) { d.AddFile(kName, "KEY"); };
  const Case cases[] = {
      {"missing", [](FakeFileSystem&) {}, host::kFileNotFound, false},
      {"a directory", [](FakeFileSystem& d) { d.AddDirectory(kName); }, host::kFileAccessDenied,
       false},
      {"a FIFO or device", [](FakeFileSystem& d) { d.AddSpecialFile(kName); },
       host::kFileAccessDenied, false},
      {"refused", regular_file, host::kFileAccessDenied, true},
      {"too many open files", regular_file, host::kTooManyOpenFiles, true},
      {"drive not ready", regular_file, host::kDriveNotReady, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FakeFileSystem source;
    FailingFileSystem failing(source);
    row.prepare(source);
    if (row.injected) failing.FailCall(Call::kOpen, 1, row.code);
    TextFile opening(failing, io);
    EXPECT_EQ(opening.OpenForReading(kName), row.code);
    // The code comes back as the result and is not left pending as well, so the next row starts
    // clean without a reset.
    EXPECT_EQ(io.PendingIoCode, 0);
    EXPECT_EQ(opening.state(), FileState::kClosed);
    EXPECT_EQ(source.open_files(), 0u);
  }
}

TEST_F(TextFileTest, GuardedOpenOfAnEmptyFileSucceeds) {
  disk.AddFile(kName, "");
  // An empty string and not nullopt: the open went through and the first read met the end of the
  // file.
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(io.PendingIoCode, 0);
}

// --- The record ------------------------------------------------------------------------------

TEST_F(TextFileTest, NameKeepsAtMost79BytesAndEndsAtAZeroByte) {
  record.Name(std::string(100, 'n'));
  EXPECT_EQ(record.name(), std::string(79, 'n'));
  // 14 bytes: nine of the name, the zero byte and "junk". The length is given because a view made
  // from the literal alone would stop at the zero and test nothing.
  record.Name(std::string_view("v_key.txt\0junk", 14));
  EXPECT_EQ(record.name(), "v_key.txt");

  Store("KEY");
  // A name given here is cut as in Name: 80 bytes are asked for, and the file appears under the
  // first 79.
  record.CreateForWriting(std::string(80, 'k'), FilePermissions::kEveryone);
  record.WriteText(text::ShortText("LONG"));
  record.CloseFile();
  EXPECT_EQ(io.PendingIoCode, 0);
  EXPECT_EQ(disk.Contents(std::string(79, 'k')), "LONG");
}

TEST_F(TextFileTest, ARecordIsReusedForOneFileAfterAnother) {
  disk.AddFile(kName, "ABC");
  ASSERT_EQ(Load(), "ABC");
  disk.AddFile("v_cipher.txt", "XYZ\r\n");
  ASSERT_EQ(record.OpenForReading("v_cipher.txt"), 0);
  EXPECT_EQ(std::string(record.ReadRestOfLine().view()), "XYZ");
  record.CloseFile();
  // The same record turns from reading to writing, and its buffer must bring along nothing of
  // "XYZ". The new file replaces the "ABC" stored under kName.
  EXPECT_EQ(Store("NEW"), 0);
  EXPECT_EQ(disk.Contents(kName), "NEW");
  EXPECT_EQ(disk.open_files(), 0u);
}

}  // namespace
