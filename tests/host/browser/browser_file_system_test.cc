// The page's file system over a fake of the page's store: the text files written and read as the
// commands write and read them, a temporary that never reaches the storage, a rename that is one
// put, a refusal that keeps the old file and gives its code, a read that is the store's bytes at
// the open, and the names and handles the page's one directory has.
#include "host/browser/file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/browser/error_codes.h"
#include "host/browser/file_store.h"
#include "textio/text_file.h"

namespace {

using host::BrowserFileSystem;
using host::FilePermissions;
using host::IoDirection;
using host::StoreAnswer;

constexpr char kName[] = "v_key.txt";

// The page's store: files by name, each change recorded; a change refused with the answer set
// for it (once); `during_change` runs while a change is awaited, as the page runs then.
class FakeStore final : public host::FileStore {
 public:
  bool Find(const char* name, std::vector<std::uint8_t>& bytes) override {
    const auto found = files.find(name);
    if (found == files.end()) return false;
    bytes.assign(found->second.begin(), found->second.end());
    return true;
  }
  StoreAnswer Put(const char* name, std::span<const std::uint8_t> bytes) override {
    changes.push_back(std::string("put ") + name);
    if (during_change) during_change();
    if (const StoreAnswer answer = TakeRefusal(); answer != StoreAnswer::kStored) return answer;
    files[name] = std::string(bytes.begin(), bytes.end());
    return StoreAnswer::kStored;
  }
  StoreAnswer Remove(const char* name) override {
    changes.push_back(std::string("remove ") + name);
    if (during_change) during_change();
    if (const StoreAnswer answer = TakeRefusal(); answer != StoreAnswer::kStored) return answer;
    files.erase(name);
    return StoreAnswer::kStored;
  }

  std::map<std::string, std::string> files;
  std::vector<std::string> changes;
  std::optional<StoreAnswer> refusal;
  std::function<void()> during_change;

 private:
  StoreAnswer TakeRefusal() {
    const StoreAnswer answer = refusal.value_or(StoreAnswer::kStored);
    refusal.reset();
    return answer;
  }
};

class BrowserFileSystemTest : public ::testing::Test {
 protected:
  // Create, write, close, as the commands store a file: the code left pending.
  std::int16_t Store(std::string_view bytes) {
    record.CreateForWriting(kName, FilePermissions::kOwnerOnly);
    record.WriteText(text::ShortText(bytes));
    record.CloseFile();
    const std::int16_t code = io.PendingIoCode;
    io.PendingIoCode = 0;
    return code;
  }
  // The guarded open and the leading text, as the commands read a file; nothing when the open
  // is refused.
  std::optional<std::string> Load() {
    if (record.OpenForReading(kName) != 0) return std::nullopt;
    const text::ShortText text = record.ReadRestOfLine();
    record.CloseFile();
    return std::string(text.view());
  }

  FakeStore store;
  BrowserFileSystem files{store};
  textio::IoState io;
  textio::TextFile record{files, io};
};

TEST_F(BrowserFileSystemTest, AStoredFileIsOnePutOfItsWholeBytesAndWhatTheNextOpenReads) {
  EXPECT_EQ(Store("LEMON"), 0);
  EXPECT_EQ(store.changes, std::vector<std::string>{"put v_key.txt"});
  EXPECT_EQ(store.files, (std::map<std::string, std::string>{{kName, "LEMON"}}));
  EXPECT_EQ(Load(), "LEMON");

  // A longer file than the record's buffer goes out in several writes, and still in one put.
  const std::string long_text(200, 'K');
  EXPECT_EQ(Store(long_text), 0);
  EXPECT_EQ(store.changes.size(), 2u);
  EXPECT_EQ(store.files[kName], long_text);
  EXPECT_EQ(Store(""), 0);
  EXPECT_EQ(store.files[kName], "");
  EXPECT_EQ(Load(), "");
}

TEST_F(BrowserFileSystemTest, TheTemporaryIsTheProgramsOwnUntilItsRename) {
  char temporary[host::kPathCapacity];
  const host::OpenResult created =
      files.CreateTemporary(kName, FilePermissions::kEveryone, temporary);
  ASSERT_EQ(created.code, 0);
  EXPECT_EQ(std::string(temporary).rfind(".v_key.txt.", 0), 0u) << temporary;
  EXPECT_EQ(std::string(temporary).size(), std::string(".v_key.txt.").size() + 6);
  const std::uint8_t bytes[] = {'A', 'B'};
  EXPECT_EQ(files.Write(created.handle, bytes).count, 2u);
  EXPECT_EQ(files.Sync(created.handle), 0);
  EXPECT_EQ(files.Close(created.handle, IoDirection::kWriting), 0);
  // Nothing reached the store, nor can the temporary be opened as a file of it.
  EXPECT_TRUE(store.changes.empty());
  EXPECT_EQ(files.OpenForReading(temporary).code, host::kFileNotFound);

  // A removal of the temporary drops it, and the store never hears of it.
  EXPECT_EQ(files.Remove(temporary), 0);
  EXPECT_TRUE(store.changes.empty());
  EXPECT_EQ(files.Rename(temporary, kName), host::kFileNotFound);
  EXPECT_TRUE(store.files.empty());
}

// Each refusal of the store, and the code the program ends with: the old file stays whole, and
// the temporary is gone once the record has given it up.
TEST_F(BrowserFileSystemTest, ARefusedPutKeepsTheOldFileAndGivesTheCodeOfTheRefusal) {
  const struct {
    StoreAnswer answer;
    std::int16_t code;
  } kRefusals[] = {
      {StoreAnswer::kFull, 101}, {StoreAnswer::kRefused, 160}, {static_cast<StoreAnswer>(7), 160}};
  for (const auto& refusal : kRefusals) {
    store.files = {{kName, "LEMON"}};
    store.refusal = refusal.answer;
    EXPECT_EQ(Store("ORANGE"), refusal.code);
    EXPECT_EQ(store.files, (std::map<std::string, std::string>{{kName, "LEMON"}}));
    EXPECT_EQ(Load(), "LEMON");
  }
  // After a refused rename the temporary is still the caller's, to remove or to rename again.
  char temporary[host::kPathCapacity];
  const host::OpenResult created =
      files.CreateTemporary(kName, FilePermissions::kEveryone, temporary);
  const std::uint8_t bytes[] = {'P', 'E', 'A', 'R'};
  ASSERT_EQ(files.Write(created.handle, bytes).count, 4u);
  ASSERT_EQ(files.Close(created.handle, IoDirection::kWriting), 0);
  store.refusal = StoreAnswer::kRefused;
  EXPECT_EQ(files.Rename(temporary, kName), host::kDeviceWriteFault);
  EXPECT_EQ(files.Rename(temporary, kName), 0);
  EXPECT_EQ(Load(), "PEAR");
  EXPECT_EQ(files.Rename(temporary, kName), host::kFileNotFound);
}

TEST_F(BrowserFileSystemTest, ARefusedRemovalKeepsTheFile) {
  store.files = {{kName, "LEMON"}};
  store.refusal = StoreAnswer::kFull;
  EXPECT_EQ(files.Remove(kName), host::kDiskWriteError);
  EXPECT_EQ(Load(), "LEMON");
  EXPECT_EQ(files.Remove(kName), 0);
  EXPECT_EQ(Load(), std::nullopt);
  EXPECT_EQ(store.changes, (std::vector<std::string>{"remove v_key.txt", "remove v_key.txt"}));
  // A name the store does not hold is not found, and the store is not asked.
  EXPECT_EQ(files.Remove(kName), host::kFileNotFound);
  EXPECT_EQ(store.changes.size(), 2u);
}

// What another tab or the files panel changes is the page's copy: an open file reads what the
// store held at its open, and the next open what it holds then.
TEST_F(BrowserFileSystemTest, AnOpenFileReadsTheStoresBytesAtItsOpen) {
  store.files = {{kName, "LEMON"}};
  const host::OpenResult opened = files.OpenForReading(kName);
  ASSERT_EQ(opened.code, 0);
  store.files[kName] = "APPLE";
  std::uint8_t into[3];
  EXPECT_EQ(files.Read(opened.handle, into).count, 3u);
  store.files.erase(kName);
  EXPECT_EQ(files.Read(opened.handle, into).count, 2u);
  EXPECT_EQ(std::string(into, into + 2), "ON");
  EXPECT_EQ(files.Read(opened.handle, into).count, 0u);
  EXPECT_EQ(files.Close(opened.handle, IoDirection::kReading), 0);
  EXPECT_EQ(Load(), std::nullopt);
  store.files[kName] = "APPLE";
  EXPECT_EQ(Load(), "APPLE");
}

// The page runs while a put is awaited: a file the panel replaces then is the store's business,
// and the program's own temporary is still found and dropped once its put is done.
TEST_F(BrowserFileSystemTest, APutAwaitedWhileThePageChangesAnotherFile) {
  store.during_change = [this] { store.files["v_cipher.txt"] = "XYZ"; };
  EXPECT_EQ(Store("LEMON"), 0);
  store.during_change = nullptr;
  EXPECT_EQ(store.files,
            (std::map<std::string, std::string>{{kName, "LEMON"}, {"v_cipher.txt", "XYZ"}}));
  EXPECT_EQ(Store("ORANGE"), 0);
  EXPECT_EQ(Load(), "ORANGE");
}

TEST_F(BrowserFileSystemTest, TemporaryNamesAreNewAgainstOtherTemporariesAndTheStore) {
  char first[host::kPathCapacity];
  char second[host::kPathCapacity];
  ASSERT_EQ(files.CreateTemporary(kName, FilePermissions::kEveryone, first).code, 0);
  ASSERT_EQ(files.CreateTemporary(kName, FilePermissions::kEveryone, second).code, 0);
  EXPECT_STRNE(first, second);

  // A second file system draws the same names: the first of them, held by the store, is
  // passed over.
  FakeStore holding;
  holding.files[first] = "";
  BrowserFileSystem another(holding);
  char third[host::kPathCapacity];
  ASSERT_EQ(another.CreateTemporary(kName, FilePermissions::kEveryone, third).code, 0);
  EXPECT_STRNE(third, first);
}

// The page's one directory: the names that can be no file of it, for each call that takes one.
TEST_F(BrowserFileSystemTest, NamesOutsideThePagesOneDirectory) {
  store.files = {{kName, "LEMON"}};
  const struct {
    const char* path;
    std::int16_t open;
    std::int16_t create;
    std::int16_t remove;
  } kNames[] = {
      {"", 2, 2, 2},           {"missing.txt", 2, 0, 2}, {"sub/v_key.txt", 3, 3, 3},
      {"/v_key.txt", 3, 3, 3}, {"sub/", 3, 5, 3},        {".", 5, 5, 5},
      {"..", 5, 5, 5},
  };
  for (const auto& name : kNames) {
    char temporary[host::kPathCapacity];
    const host::OpenResult opened = files.OpenForReading(name.path);
    EXPECT_EQ(opened.code, name.open) << name.path;
    const host::OpenResult created =
        files.CreateTemporary(name.path, FilePermissions::kEveryone, temporary);
    EXPECT_EQ(created.code, name.create) << name.path;
    if (created.code == 0) {
      EXPECT_EQ(files.Close(created.handle, IoDirection::kWriting), 0);
      EXPECT_EQ(files.Remove(temporary), 0);
    } else {
      EXPECT_STREQ(temporary, "") << name.path;
    }
    EXPECT_EQ(files.Remove(name.path), name.remove) << name.path;
  }
  // Nor does a rename put a file anywhere else.
  char temporary[host::kPathCapacity];
  ASSERT_EQ(files.CreateTemporary(kName, FilePermissions::kEveryone, temporary).code, 0);
  EXPECT_EQ(files.Rename(temporary, "sub/v_key.txt"), host::kPathNotFound);
  EXPECT_EQ(files.Rename(temporary, ".."), host::kFileAccessDenied);
  EXPECT_TRUE(store.changes.empty());
  EXPECT_EQ(store.files, (std::map<std::string, std::string>{{kName, "LEMON"}}));
}

TEST_F(BrowserFileSystemTest, AHandleServesOnlyTheWayItWasOpenedAndUntilItsClose) {
  store.files = {{kName, "LEMON"}};
  const host::FileHandle reading = files.OpenForReading(kName).handle;
  char temporary[host::kPathCapacity];
  const host::FileHandle writing =
      files.CreateTemporary(kName, FilePermissions::kEveryone, temporary).handle;
  std::uint8_t byte[1] = {'A'};
  EXPECT_EQ(files.Write(reading, byte).code, host::kInvalidFileHandle);
  EXPECT_EQ(files.Read(writing, byte).code, host::kInvalidFileHandle);
  EXPECT_EQ(files.Sync(reading), host::kInvalidFileHandle);
  EXPECT_EQ(files.Close(reading, IoDirection::kReading), 0);
  EXPECT_EQ(files.Close(writing, IoDirection::kWriting), 0);
  for (const host::FileHandle closed : {reading, writing, host::kNoFile}) {
    EXPECT_EQ(files.Read(closed, byte).code, host::kInvalidFileHandle);
    EXPECT_EQ(files.Write(closed, byte).code, host::kInvalidFileHandle);
    EXPECT_EQ(files.Sync(closed), host::kInvalidFileHandle);
    EXPECT_EQ(files.Close(closed, IoDirection::kReading), host::kInvalidFileHandle);
  }
  // The closed temporary is still there to be put in place.
  EXPECT_EQ(files.Rename(temporary, kName), 0);
  EXPECT_EQ(store.files[kName], "");
}

}  // namespace
