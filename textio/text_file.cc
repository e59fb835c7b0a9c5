#include "textio/text_file.h"

namespace textio {

void TextFile::Name(std::string_view name) {
  std::size_t length = 0;
  while (length < name.size() && length < kNameCapacity && name[length] != '\0') {
    name_[length] = name[length];
    ++length;
  }
  name_[length] = '\0';
  state_ = FileState::kClosed;
  handle_ = host::kNoFile;
  temporary_path_[0] = '\0';
  buffer_.Clear();
}

std::int16_t TextFile::OpenForReading(std::string_view name) {
  Name(name);
  const host::OpenResult opened = file_system_.OpenForReading(name_);
  if (opened.code != host::kNoError) {
    Fail(opened.code);
  } else {
    state_ = FileState::kReading;
    handle_ = opened.handle;
  }
  const std::int16_t code = io_.PendingIoCode;
  io_.PendingIoCode = 0;
  return code;
}

void TextFile::CreateForWriting(std::string_view name, host::FilePermissions permissions) {
  Name(name);
  const host::OpenResult created =
      file_system_.CreateTemporary(name_, permissions, temporary_path_);
  if (created.code != host::kNoError) {
    temporary_path_[0] = '\0';
    Fail(created.code);
    return;
  }
  state_ = FileState::kWriting;
  handle_ = created.handle;
}

void TextFile::WriteText(const text::ShortText& text) {
  if (io_.PendingIoCode != 0) return;
  if (state_ != FileState::kWriting) {
    Fail(host::kInvalidFileHandle);
    return;
  }
  for (const std::uint8_t byte : text) {
    if (buffer_.Append(byte) && !WriteOut()) return;
  }
}

text::ShortText TextFile::ReadRestOfLine(std::size_t max) {
  if (io_.PendingIoCode != 0) return {};
  if (state_ != FileState::kReading) {
    Fail(host::kInvalidFileHandle);
    return {};
  }
  return buffer_.ReadRestOfLine(
      io_, [this] { return Refill(); }, max);
}

void TextFile::CloseFile() {
  const FileState state = state_;
  const host::FileHandle handle = handle_;
  // Closing a closed record loses nothing, so it is no failure.
  if (state == FileState::kClosed) return;

  // The write-out and the flush come first, while the handle is still open; nothing goes out
  // while an earlier failure is pending, and such a file is never renamed.
  bool complete = state == FileState::kWriting && io_.PendingIoCode == 0 && WriteOut();
  if (complete) {
    // The one flush: a failed fsync is not tried again, since a second one can succeed
    // although the data is lost.
    const host::RunTimeCode code = file_system_.Sync(handle);
    if (code != host::kNoError) {
      Fail(code);
      complete = false;
    }
  }

  state_ = FileState::kClosed;
  handle_ = host::kNoFile;
  buffer_.Clear();
  const host::IoDirection direction =
      state == FileState::kWriting ? host::IoDirection::kWriting : host::IoDirection::kReading;
  if (const host::RunTimeCode code = file_system_.Close(handle, direction);
      code != host::kNoError) {
    Fail(code);
    complete = false;
  }
  if (state != FileState::kWriting) return;

  if (complete) {
    if (const host::RunTimeCode code = file_system_.Rename(temporary_path_, name_);
        code != host::kNoError) {
      Fail(code);
    } else {
      temporary_path_[0] = '\0';
      return;
    }
  }
  Abandon();
}

bool TextFile::Refill() {
  buffer_.Clear();
  if (io_.PendingIoCode != 0) return false;
  const host::TransferResult read = file_system_.Read(handle_, buffer_.bytes());
  if (read.code != host::kNoError) {
    Fail(read.code);
    return false;
  }
  buffer_.Filled(read.count);
  return read.count > 0;
}

bool TextFile::WriteOut() {
  const std::span<const std::uint8_t> bytes = buffer_.rest();
  // The buffer starts again whether or not the write succeeds: after a failure its bytes are
  // dropped.
  buffer_.Clear();
  if (bytes.empty()) return true;
  const host::TransferResult written = file_system_.Write(handle_, bytes);
  if (written.code != host::kNoError) {
    Fail(written.code);
  } else if (written.count < bytes.size()) {
    // A write that stores fewer bytes than asked has met a full disk.
    Fail(host::kDiskWriteError);
  } else {
    return true;
  }
  Abandon();
  return false;
}

void TextFile::Abandon() {
  if (temporary_path_[0] == '\0') return;
  // A removal that fails leaves the name recorded by the host, which tries again when the
  // process ends; the failure that led here is the one reported.
  (void)file_system_.Remove(temporary_path_);
  temporary_path_[0] = '\0';
}

}  // namespace textio
