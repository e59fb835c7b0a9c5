// LineInput: the console's line editor, a state machine fed one key at a time. It edits the
// typed line in place in the console's 128-byte input buffer, where the previous line's bytes
// stay behind for the recall keys, and tells for each key what to echo and whether Enter has
// completed the line. It never writes anywhere itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace textio {

class LineInput {
 public:
  static constexpr std::size_t kBufferSize = 128;
  // Two bytes of the buffer stay free for the carriage return and line feed after the line.
  static constexpr std::size_t kMaxLength = 126;

  // The echo of one key. Erasing a whole line of 126 characters is the longest.
  struct Echo {
    std::array<std::uint8_t, 3 * kMaxLength> bytes{};
    std::size_t size = 0;

    [[nodiscard]] std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
    void Add(std::uint8_t byte) { bytes[size++] = byte; }
  };

  struct KeyResult {
    Echo echo;
    // Enter was pressed: the buffer holds the line, then 13 and 10, and end() tells its end.
    bool complete = false;
  };

  explicit LineInput(std::array<std::uint8_t, kBufferSize>& buffer) : buffer_(buffer) {}

  // Starts a new, empty line. `previous_end` is where the buffer's previous contents end (the
  // previous line's length plus its line end); recall does not go past it.
  void Begin(std::size_t previous_end);

  // Feeds the character code of one key:
  //   32-255   stored and echoed while the line has fewer than 126 characters, else ignored
  //   8, 19    erase the last character: echo BS, blank, BS
  //   27, 1    erase the whole line
  //   4        recall one character of the previous contents (a byte of 32 or more)
  //   6        recall until recall stops
  //   13       complete the line: echo CR LF, store 13 and 10 after it
  // Every other code below 32 is ignored.
  [[nodiscard]] KeyResult Feed(std::uint8_t code);

  // The number of characters in the line so far.
  [[nodiscard]] std::size_t length() const { return position_; }
  // After completion: the end of the valid bytes (length plus the line end).
  [[nodiscard]] std::size_t end() const { return position_ + 2; }

 private:
  void EraseOne(Echo& echo);
  bool RecallOne(Echo& echo);

  std::array<std::uint8_t, kBufferSize>& buffer_;
  std::size_t position_ = 0;
  // The end of the previous contents, raised by typing past it: recall stops here.
  std::size_t recall_end_ = 0;
};

}  // namespace textio
