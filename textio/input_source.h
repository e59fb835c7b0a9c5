// InputSource: the 128-byte input buffer that both the console and text files are read through,
// and the two reads they share. The console refills it with one typed line ending in CR LF; a
// text file with up to 128 bytes of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/short_text.h"
#include "textio/io_state.h"

namespace textio {

class InputSource {
 public:
  static constexpr std::size_t kBufferSize = 128;

  virtual ~InputSource() = default;

  [[nodiscard]] bool used_up() const { return position >= end; }

  // Takes new data into the buffer, setting position to 0 and end to the bytes taken. The
  // console waits for a whole new line and always succeeds. A text file returns false at its
  // end or after a failure (whose code it leaves pending).
  virtual bool Refill() = 0;

  std::array<std::uint8_t, kBufferSize> buffer{};
  std::uint16_t position = 0;
  std::uint16_t end = 0;
};

// The bytes from the read position up to, not including, the next carriage return or
// end-of-text byte (26), at most `max` of them, refilling whenever the buffer runs out. Neither
// the carriage return nor byte 26 is consumed. A used-up buffer is refilled first; a buffer that
// still holds the previous line's end gives an empty text at once. Nothing while a code is
// pending.
[[nodiscard]] ShortText ReadRestOfLine(InputSource& source, const IoState& io,
                                       std::size_t max = ShortText::kCapacity);

// Consumes up to and including the next carriage return, then one line feed if it comes next
// (also across a refill); stops before an end-of-text byte. A used-up buffer is refilled first.
// Nothing while a code is pending.
void SkipLine(InputSource& source, const IoState& io);

}  // namespace textio
