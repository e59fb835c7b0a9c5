// Reading the leading text of a file, as the commands read the key and the ciphertext: any
// file bytes, read through the record's real 128-byte buffer from a file system whose reads
// may come back short, give exactly the bytes before the first carriage return or byte 26, at
// most 255 of them, with no code pending and the file closed afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "host/file_system.h"
#include "text/short_text.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"
#include "textio/text_file.h"

namespace {

constexpr char kName[] = "v_key.txt";
constexpr host::FileHandle kHandle = 7;

// One file in memory, named kName, whose reads return as many bytes as the choices allow.
class OneFile final : public host::FileSystem {
 public:
  OneFile(std::span<const std::uint8_t> bytes, bool short_reads, std::uint64_t seed)
      : bytes_(bytes), short_reads_(short_reads), choices_(seed) {}

  host::OpenResult OpenForReading(const char* path) override {
    if (std::strcmp(path, kName) != 0) return {host::kNoFile, host::kFileNotFound};
    fuzz::Require(!open_, "the file is opened once");
    open_ = true;
    return {kHandle, 0};
  }
  host::OpenResult CreateTemporary(const char*, host::FilePermissions,
                                   char (&)[host::kPathCapacity]) override {
    fuzz::Require(false, "reading never creates a file");
    return {host::kNoFile, host::kDiskWriteProtected};
  }
  host::TransferResult Read(host::FileHandle file, std::span<std::uint8_t> into) override {
    fuzz::Require(open_ && file == kHandle, "reads go to the open file");
    fuzz::Require(into.size() == textio::InputBuffer::kSize, "reads fill the whole buffer");
    std::size_t count = std::min(into.size(), bytes_.size() - offset_);
    if (short_reads_ && count > 0) count = 1 + choices_.Below(count);
    std::memcpy(into.data(), bytes_.data() + offset_, count);
    offset_ += count;
    return {count, 0};
  }
  host::TransferResult Write(host::FileHandle, std::span<const std::uint8_t>) override {
    fuzz::Require(false, "reading never writes");
    return {0, host::kInvalidFileHandle};
  }
  host::RunTimeCode Sync(host::FileHandle) override {
    fuzz::Require(false, "reading never flushes");
    return host::kInvalidFileHandle;
  }
  host::RunTimeCode Close(host::FileHandle file, host::IoDirection) override {
    fuzz::Require(open_ && file == kHandle, "the open file is closed");
    open_ = false;
    return 0;
  }
  host::RunTimeCode Rename(const char*, const char*) override {
    fuzz::Require(false, "reading never renames");
    return host::kDiskWriteProtected;
  }
  host::RunTimeCode Remove(const char*) override {
    fuzz::Require(false, "reading never removes");
    return host::kDiskWriteProtected;
  }

  [[nodiscard]] bool open() const { return open_; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool short_reads_;
  fuzz::Choices choices_;
  std::size_t offset_ = 0;
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputBytes input(data, size);
  const std::uint8_t setup = input.Byte();
  const std::span<const std::uint8_t> file = input.Rest();

  text::ShortText expected;
  for (std::uint8_t byte : file) {
    if (byte == 13 || byte == 26 || expected.size() == text::ShortText::kCapacity) break;
    expected.push_back(byte);
  }

  OneFile file_system(file, (setup & 1) != 0, setup);
  textio::IoState io;
  textio::TextFile record(file_system, io);
  fuzz::Require(record.OpenForReading(kName) == 0, "the file opens");
  const text::ShortText text = record.ReadRestOfLine(text::ShortText::kCapacity);
  fuzz::Require(io.PendingIoCode == 0, "reading leaves no code");
  fuzz::Require(text == expected, "the text is the file's leading text");
  record.CloseFile();
  fuzz::Require(
      io.PendingIoCode == 0 && !file_system.open() && record.state() == textio::FileState::kClosed,
      "the file is closed without a code");
  return 0;
}
