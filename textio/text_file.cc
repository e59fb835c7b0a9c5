#include "textio/text_file.h"

#include <cerrno>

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
  if (opened.error != 0) {
    FailWith(opened.error, host::IoDirection::kReading);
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
  if (created.error != 0) {
    record.temporary_path_[0] = '\0';
    FailWith(created.error, host::IoDirection::kWriting);
    return;
  }
  record.state_ = FileState::kWriting;
  record.handle_ = created.handle;
}

void TextFiles::WriteText(TextFile& record, const ShortText& text) {
  if (io_.PendingIoCode != 0) return;
  if (record.state_ != FileState::kWriting) {
    FailWith(EBADF, host::IoDirection::kWriting);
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
    FailWith(EBADF, host::IoDirection::kReading);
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
    const int error = file_system_.Sync(handle);
    if (error != 0) {
      FailWith(error, host::IoDirection::kWriting);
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
  if (const int error = file_system_.Close(handle); error != 0) {
    FailWith(error, direction);
    complete = false;
  }
  if (state != FileState::kWriting) return;

  if (complete) {
    if (const int error = file_system_.Rename(record.temporary_path_, record.name_); error != 0) {
      FailWith(error, host::IoDirection::kWriting);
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
  if (read.error != 0) {
    FailWith(read.error, host::IoDirection::kReading);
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
  if (written.error != 0) {
    FailWith(written.error, host::IoDirection::kWriting);
  } else if (written.count < count) {
    Fail(host::kShortWriteCode);
  } else {
    return true;
  }
  Abandon(record);
  return false;
}

void TextFiles::FailWith(int error, host::IoDirection direction) {
  Fail(host::RunTimeCodeFor(error, direction));
}

void TextFiles::Abandon(TextFile& record) {
  if (record.temporary_path_[0] == '\0') return;
  // A removal that fails leaves the name recorded by the host, which tries again when the
  // process ends; the failure that led here is the one reported.
  (void)file_system_.Remove(record.temporary_path_);
  record.temporary_path_[0] = '\0';
}

}  // namespace textio
