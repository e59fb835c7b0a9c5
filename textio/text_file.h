// TextFile: the file record that a command opens one file through, and the file operations on
// it. A file is read through the same 128-byte input buffer and line read as the console, and
// written through that buffer, which goes out whole each time it fills. A result file replaces
// its name only once all of it is safely on the disk: until then the old file stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/file_system.h"
#include "text/short_text.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"

namespace textio {

enum class FileState : std::uint8_t { kClosed, kReading, kWriting };

// The record holds the name, the state, the host's handle and the 128-byte buffer with its two
// positions (for reading, the next byte and the end of the data; for writing, the bytes not yet
// written out). A record lives for one command; naming it, which each open does, resets it.
// Every failure becomes a run-time error code left pending in the IoState it shares with the
// console; while a code is pending, reads and writes do nothing, while opening and closing
// still act.
class TextFile {
 public:
  // At most 79 bytes of a name are kept.
  static constexpr std::size_t kNameCapacity = 79;

  TextFile(host::FileSystem& file_system, IoState& io) : file_system_(file_system), io_(io) {}
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Keeps the first 79 bytes of `name`, or those before a zero byte, and resets the record:
  // closed, buffer empty.
  void Name(std::string_view name);

  [[nodiscard]] std::string_view name() const { return name_; }
  [[nodiscard]] FileState state() const { return state_; }

  // The guarded open: names the record and opens the existing regular file for reading with
  // an empty buffer. Returns the pending code and clears it, the only operation that does: 0
  // when the file is open, otherwise the code of the refusal, with the record closed.
  [[nodiscard]] std::int16_t OpenForReading(std::string_view name);

  // Names the record and opens it for writing with an empty buffer. The bytes go to a new
  // temporary file beside the name, which keeps its old file until CloseFile. On failure the
  // record stays closed and the code is pending.
  void CreateForWriting(std::string_view name, host::FilePermissions permissions);

  // Appends the text's bytes to the buffer; each time it holds 128 bytes, all 128 go out in
  // one write, also on the text's last byte. Nothing is ever added to the text. A write that
  // fails or stores fewer bytes than asked drops the buffer, removes the temporary file and
  // leaves its code pending (101 for a short write).
  void WriteText(const text::ShortText& text);

  // The file's bytes from the read position up to, not including, the next carriage return or
  // byte 26, at most `max` of them, across line feeds and buffer refills; the end of the file
  // ends the text without an error.
  [[nodiscard]] text::ShortText ReadRestOfLine(std::size_t max = text::ShortText::kCapacity);

  // A record open for reading is closed. One open for writing first writes out what is
  // buffered, is flushed to the disk and closed, and only then renamed over its name; a
  // failure at any of these steps removes the temporary file, so the old file stays, and
  // leaves its code pending. The record is closed even after a failed write-out; that code
  // stays pending unless the close itself fails, whose code then replaces it. A closed record
  // stays as it is.
  void CloseFile();

 private:
  // Reads up to 128 more bytes of the file into the buffer. False at the end of the file (a
  // read of 0 bytes) and after a failure, whose code it leaves pending.
  bool Refill();
  // Hands the buffered bytes to the host in one write; false after a failure.
  bool WriteOut();
  void Fail(host::RunTimeCode code) { io_.PendingIoCode = code; }
  // Removes the temporary file of a record open for writing, once.
  void Abandon();

  host::FileSystem& file_system_;
  IoState& io_;
  char name_[kNameCapacity + 1] = {};
  FileState state_ = FileState::kClosed;
  host::FileHandle handle_ = host::kNoFile;
  // While writing: the temporary file the bytes go to, renamed over the name at close. Empty
  // once it has been removed.
  char temporary_path_[host::kPathCapacity] = {};
  InputBuffer buffer_;
};

}  // namespace textio
