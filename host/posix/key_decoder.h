// KeyDecoder: turns the bytes a terminal sends into the keys of the line input, one byte at a
// time, with no I/O of its own. Characters of the terminal's character set come out as their
// code page 866 codes, escape sequences and Alt combinations as one key without a character
// code, the strings a terminal sends in reply to a query (ESC ] and its kin, up to BEL or ST)
// as nothing at all, and a lone Esc only once 50 ms have passed without a byte after it. How
// the bytes are split across reads never changes the keys.
#pragma once

#include <iconv.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/terminal.h"

namespace host {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

// The keys that one byte completes, with what the expiry before it ended: never more than three.
class DecodedKeys {
 public:
  void push_back(KeyEvent key) {
    if (count_ < keys_.size()) keys_[count_++] = key;
  }
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] const KeyEvent& operator[](std::size_t index) const { return keys_[index]; }
  [[nodiscard]] const KeyEvent* begin() const { return keys_.data(); }
  [[nodiscard]] const KeyEvent* end() const { return keys_.data() + count_; }

 private:
  std::array<KeyEvent, 3> keys_{};
  std::size_t count_ = 0;
};

class KeyDecoder {
 public:
  // How long an Esc, or any escape sequence or string not yet finished, waits for its next
  // byte. A sequence torn apart by a longer pause ends there: a lone Esc is the Esc key,
  // anything longer (Alt+[, say, or an Alt+] that a string would have followed) a key without a
  // character code, and the bytes after it are keys of their own instead of being swallowed
  // into the sequence.
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  // A decoder for the character set named by nl_langinfo(CODESET): UTF-8 by the decoder's own
  // rules where the set counts as UTF-8, any other set through iconv. A set iconv does not know
  // leaves only ASCII readable; every other byte above 127 is a key without a character code.
  explicit KeyDecoder(std::string_view codeset = {});
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Takes one byte that was read at `now`. A wait that has run out by `now` ends first, so the
  // byte cannot join an Esc it came too late for.
  [[nodiscard]] DecodedKeys Feed(std::uint8_t byte, Instant now);

  // When the pending escape sequence stops waiting for its next byte; empty when nothing waits
  // on the clock.
  [[nodiscard]] std::optional<Instant> Deadline() const;

  // Ends the pending escape sequence if its wait has run out by `now`: a lone Esc gives Esc
  // (27), a longer sequence one key without a character code. Nothing before the deadline.
  [[nodiscard]] DecodedKeys Expire(Instant now);

  // Forgets every byte of an unfinished key (the break stop empties the pending keys).
  void Reset();

 private:
  // Where the decoder stands between two bytes. Each family of sequences has its own states
  // and its own Process function below.
  enum class State : std::uint8_t {
    kGround,         // between keys
    kCharacter,      // inside a multi-byte character
    kEscape,         // after ESC: a lone Esc, or Alt and the next key
    kEscapeEscape,   // after ESC ESC: Alt+Esc, or Alt and an escape sequence
    kAltCharacter,   // after ESC and the first bytes of a multi-byte character
    kCsiStart,       // after ESC [
    kCsiParameters,  // inside the parameters of ESC [
    kLinuxFunction,  // after ESC [ [: one more byte ends it
    kSs3,            // after ESC O, and inside its parameters
    kString,         // inside a string a terminal sends: ESC ] and its kin, up to BEL or ST
    kStringEscape,   // after ESC inside a string: the start of ST, or the string cut short
  };

  struct CharacterStep {
    enum class Kind : std::uint8_t { kNeedMore, kComplete, kInvalid };
    Kind kind = Kind::kNeedMore;
    char32_t code_point = 0;
    // For kInvalid: the byte did not belong to the character before it and starts afresh.
    bool reprocess = false;
  };

  void Process(std::uint8_t byte, DecodedKeys& keys);
  void ProcessGround(std::uint8_t byte, DecodedKeys& keys);
  void ProcessCharacter(std::uint8_t byte, DecodedKeys& keys);
  void ProcessEscape(std::uint8_t byte, DecodedKeys& keys);
  void ProcessEscapeEscape(std::uint8_t byte, DecodedKeys& keys);
  void ProcessCsi(std::uint8_t byte, DecodedKeys& keys);
  void ProcessSs3(std::uint8_t byte, DecodedKeys& keys);
  void ProcessString(std::uint8_t byte, DecodedKeys& keys);
  void ProcessStringEscape(std::uint8_t byte, DecodedKeys& keys);
  // The sequence is over: one key without a character code, and the decoder back between keys.
  void EndSequence(DecodedKeys& keys);
  // A byte that can neither continue nor end the sequence ends it and is decoded afresh.
  void TearSequence(std::uint8_t byte, DecodedKeys& keys);

  CharacterStep StepCharacter(std::uint8_t byte);
  CharacterStep StepUtf8(std::uint8_t byte);
  CharacterStep StepConverter(std::uint8_t byte);
  void ResetCharacter();

  State state_ = State::kGround;
  Instant last_byte_at_{};

  // UTF-8: the bits gathered so far, the continuation bytes still due, and the range the next
  // one must lie in (narrower after E0, ED, F0 and F4, which rules out overlong forms,
  // surrogates and values above U+10FFFF).
  char32_t utf8_code_point_ = 0;
  int utf8_bytes_due_ = 0;
  std::uint8_t utf8_lowest_ = 0x80;
  std::uint8_t utf8_highest_ = 0xBF;

  // Any other character set: the bytes of the character so far, converted to UTF-32 by iconv.
  bool use_converter_ = false;
  iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
  std::array<char, 8> converter_bytes_{};
  std::size_t converter_byte_count_ = 0;
};

// The code page 866 byte for a character typed as `code_point`: ASCII 32-126 and the glyphs of
// 128-255; a kNoCharacter key for everything else, including the pictures at the control
// positions (a smiling face at 1, a house at 127), which would act as control keys.
[[nodiscard]] KeyEvent KeyForCodePoint(char32_t code_point);

}  // namespace host
