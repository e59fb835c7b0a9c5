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
  files_ = nullptr;
  position = 0;
  end = 0;
}

bool TextFile::Refill() { return files_ != nullptr && files_->Refill(*this); }

std::int16_t TextFiles::OpenForReading(TextFile& record, std::string_view name) {
  record.Name(name);
  const host::OpenResult opened = file_system_.OpenForReading(record.name_);
  if (opened.code != host::kNoError) {
    Fail(opened.code);
  } else {
    record.state_ = FileState::kReading;
    record.handle_ = opened.handle;
    record.files_ = this;
  }
  const std::int16_t code = io_.PendingIoCode;
  io_.PendingIoCode = 0;
  return code;
}

void TextFiles::CreateForWriting(TextFile& record, std::string_view name,
                                 host::FilePermissions permissions) {
  record.Name(name);
  const host::OpenResult created =
      file_system_.CreateTemporary(record.name_, permissions, record.temporary_path_);
  if (created.code != host::kNoError) {
    record.temporary_path_[0] = '\0';
    Fail(created.code);
    return;
  }
  record.state_ = FileState::kWriting;
  record.handle_ = created.handle;
}

void TextFiles::WriteText(TextFile& record, const ShortText& text) {
  if (io_.PendingIoCode != 0) return;
  if (record.state_ != FileState::kWriting) {
    Fail(host::kInvalidFileHandle);
    return;
  }
  for (const std::uint8_t byte : text) {
    record.buffer[record.position++] = byte;
    if (record.position == TextFile::kBufferSize && !WriteOut(record)) return;
  }
}

ShortText TextFiles::ReadRestOfLine(TextFile& record, std::size_t max) {
  if (io_.PendingIoCode != 0) return {};
  if (record.state_ != FileState::kReading) {
    Fail(host::kInvalidFileHandle);
    return {};
  }
  return textio::ReadRestOfLine(record, io_, max);
}

void TextFiles::CloseFile(TextFile& record) {
  const FileState state = record.state_;
  const host::FileHandle handle = record.handle_;
  // Closing a closed record loses nothing, so it is no failure.
  if (state == FileState::kClosed) return;

  // The write-out and the flush come first, while the handle is still open; nothing goes out
  // while an earlier failure is pending, and such a file is never renamed.
  bool complete = state == FileState::kWriting && io_.PendingIoCode == 0 && WriteOut(record);
  if (complete) {
    // The one flush: a failed fsync is not tried again, since a second one can succeed
    // although the data is lost.
    const host::RunTimeCode code = file_system_.Sync(handle);
    if (code != host::kNoError) {
      Fail(code);
      complete = false;
    }
  }

  record.state_ = FileState::kClosed;
  record.handle_ = host::kNoFile;
  record.files_ = nullptr;
  record.position = 0;
  record.end = 0;
  const host::IoDirection direction =
      state == FileState::kWriting ? host::IoDirection::kWriting : host::IoDirection::kReading;
  if (const host::RunTimeCode code = file_system_.Close(handle, direction);
      code != host::kNoError) {
    Fail(code);
    complete = false;
  }
  if (state != FileState::kWriting) return;

  if (complete) {
    if (const host::RunTimeCode code = file_system_.Rename(record.temporary_path_, record.name_);
        code != host::kNoError) {
      Fail(code);
    } else {
      record.temporary_path_[0] = '\0';
      return;
    }
  }
  Abandon(record);
}

bool TextFiles::Refill(TextFile& record) {
  record.position = 0;
  record.end = 0;
  if (io_.PendingIoCode != 0) return false;
  const host::TransferResult read = file_system_.Read(record.handle_, record.buffer);
  if (read.code != host::kNoError) {
    Fail(read.code);
    return false;
  }
  record.end = static_cast<std::uint16_t>(read.count);
  return read.count > 0;
}

bool TextFiles::WriteOut(TextFile& record) {
  const std::size_t count = record.position;
  // The buffer starts again whether or not the write succeeds: after a failure its bytes are
  // dropped.
  record.position = 0;
  if (count == 0) return true;
  const host::TransferResult written =
      file_system_.Write(record.handle_, std::span(record.buffer.data(), count));
  if (written.code != host::kNoError) {
    Fail(written.code);
  } else if (written.count < count) {
    // A write that stores fewer bytes than asked has met a full disk.
    Fail(host::kDiskWriteError);
  } else {
    return true;
  }
  Abandon(record);
  return false;
}

void TextFiles::Abandon(TextFile& record) {
  if (record.temporary_path_[0] == '\0') return;
  // A removal that fails leaves the name recorded by the host, which tries again when the
  // process ends; the failure that led here is the one reported.
  (void)file_system_.Remove(record.temporary_path_);
  record.temporary_path_[0] = '\0';
}

}  // namespace textio
