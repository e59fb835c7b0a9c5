// InputBuffer: the 128-byte buffer that console lines and text files are read through, with its
// read position and the end of its valid bytes, and the two reads the console and the files
// share. Its owner takes new data into it whenever a read finds it used up: the console one typed
// line ending in CR LF, a text file up to 128 bytes of the file. A text file open for writing
// collects the bytes it is to write out in the same buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/short_text.h"
#include "textio/control_bytes.h"
#include "textio/io_state.h"

namespace textio {

class InputBuffer {
 public:
  static constexpr std::size_t kSize = 128;
  using Bytes = std::array<std::uint8_t, kSize>;

  // The bytes themselves, for the owner to take new data into in place (the line input edits
  // the typed line here, where the previous line's bytes stay behind for the recall keys).
  [[nodiscard]] Bytes& bytes() { return bytes_; }
  // The new data is in place: reading starts at byte 0 and ends before byte `end`.
  void Filled(std::size_t end) {
    position_ = 0;
    end_ = static_cast<std::uint16_t>(end);
  }
  // Nothing is left to read (or to write out).
  void Clear() { Filled(0); }

  [[nodiscard]] bool used_up() const { return position_ >= end_; }
  [[nodiscard]] std::uint16_t position() const { return position_; }
  [[nodiscard]] std::uint16_t end() const { return end_; }
  // The byte at the read position; only while the buffer is not used up.
  [[nodiscard]] std::uint8_t next() const { return bytes_[position_]; }
  // Consumes the byte at the read position.
  void Skip() { ++position_; }

  // The reads below take `refill`, a callable giving bool: it takes new data into the buffer
  // through Filled and tells whether any came. The console waits for a whole new line and always
  // succeeds; a text file gives false at its end or after a failure, whose code it leaves
  // pending.

  // The bytes from the read position up to, not including, the next carriage return or
  // end-of-text byte (26), at most `max` of them, refilling whenever the buffer runs out.
  // Neither the carriage return nor byte 26 is consumed. A used-up buffer is refilled first; a
  // buffer that still holds the previous line's end gives an empty text at once. Nothing while a
  // code is pending.
  template <typename Refill>
  [[nodiscard]] text::ShortText ReadRestOfLine(const IoState& io, Refill&& refill,
                                               std::size_t max = text::ShortText::kCapacity);

  // Consumes up to and including the next carriage return, then one line feed if it comes next
  // (also across a refill); stops before an end-of-text byte. A used-up buffer is refilled
  // first. Nothing while a code is pending.
  template <typename Refill>
  void SkipLine(const IoState& io, Refill&& refill);

  // For writing: adds a byte at the end of the valid bytes, while the buffer is not full; true
  // once it is.
  [[nodiscard]] bool Append(std::uint8_t byte) {
    bytes_[end_++] = byte;
    return end_ == kSize;
  }
  // The bytes from the read position to the end: while reading those not yet read, while
  // writing those collected and not yet written out.
  [[nodiscard]] std::span<const std::uint8_t> rest() const {
    return {bytes_.data() + position_, static_cast<std::size_t>(end_ - position_)};
  }

 private:
  // Makes sure a byte is there to look at, refilling a used-up buffer.
  template <typename Refill>
  bool HaveByte(Refill& refill) {
    return !used_up() || refill();
  }

  Bytes bytes_{};
  std::uint16_t position_ = 0;
  std::uint16_t end_ = 0;
};

template <typename Refill>
text::ShortText InputBuffer::ReadRestOfLine(const IoState& io, Refill&& refill, std::size_t max) {
  text::ShortText text;
  if (io.PendingIoCode != 0) return text;
  if (max > text::ShortText::kCapacity) max = text::ShortText::kCapacity;
  // A used-up buffer takes new data before anything else, even when nothing is to be copied:
  // on the console that is the wait for the next line.
  if (!HaveByte(refill)) return text;
  while (text.size() < max) {
    const std::uint8_t byte = next();
    if (byte == kCarriageReturn || byte == kEndOfText) break;
    text.push_back(byte);
    Skip();
    if (text.size() < max && !HaveByte(refill)) break;
  }
  return text;
}

template <typename Refill>
void InputBuffer::SkipLine(const IoState& io, Refill&& refill) {
  if (io.PendingIoCode != 0) return;
  while (HaveByte(refill)) {
    const std::uint8_t byte = next();
    if (byte == kEndOfText) return;
    Skip();
    if (byte == kCarriageReturn) {
      if (HaveByte(refill) && next() == kLineFeed) Skip();
      return;
    }
  }
}

}  // namespace textio
