// VtKeyParser: turns what a VT terminal sends, as code points, into the keys of the line input,
// with no I/O and no character set of its own. Characters come out as their code page 866
// codes, escape sequences and Alt combinations as one key without a character code, the strings
// a terminal sends in reply to a query (ESC ] and its kin, up to BEL or ST) as nothing at all,
// and a lone Esc only once 50 ms have passed without anything after it. A character decoder in
// front of it (VtKeyDecoder) turns the terminal's bytes into what it reads.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/terminal.h"
#include "host/vt/clock.h"

namespace host {

// The keys that one input completes, with what the expiry before it ended: never more than
// three.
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

class VtKeyParser {
 public:
  // How long an Esc, or any escape sequence or string not yet finished, waits for what comes
  // next. A sequence torn apart by a longer pause ends there: a lone Esc is the Esc key,
  // anything longer (Alt+[, say, or an Alt+] that a string would have followed) a key without a
  // character code, and what comes after it is keys of its own instead of being swallowed into
  // the sequence.
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  // Takes one code point that arrived at `now`: a whole character, or a control code or a byte
  // of an escape sequence as the code point of the same value. A wait that has run out by `now`
  // ends first, so the input cannot join an Esc it came too late for.
  [[nodiscard]] DecodedKeys Feed(char32_t code_point, Instant now);

  // Takes bytes, the last of which arrived at `now`, that make no character of the terminal's
  // set: one key without a character code, or the end of the sequence they fell into.
  [[nodiscard]] DecodedKeys FeedInvalid(Instant now);

  // Takes a byte, arrived at `now`, that begins or continues a character not yet whole. Typed
  // alone, a character waits for its next byte however long that takes; after an Esc (Alt and
  // the character) it is part of the sequence and waits as the sequence does.
  [[nodiscard]] DecodedKeys FeedIncomplete(Instant now);

  // When the pending escape sequence stops waiting for what comes next; empty when nothing
  // waits on the clock.
  [[nodiscard]] std::optional<Instant> Deadline() const;

  // Ends the pending escape sequence if its wait has run out by `now`: a lone Esc gives Esc
  // (27), a longer sequence one key without a character code. Nothing before the deadline.
  [[nodiscard]] DecodedKeys Expire(Instant now);

  // Forgets the unfinished key (the break stop empties the pending keys).
  void Reset();

  // Whether `byte`, arriving next, is the escape sequence's own rather than (part of) a
  // character of the terminal's set, for a decoder in front that reads bytes: right after an
  // Esc and inside a control sequence a byte below 0x80 is, whatever the set, and a string's
  // text is never read as characters at all. Such a byte goes to Feed as the code point of the
  // same value. (After ESC ESC a byte that is no '[' or 'O' is a key of its own, so it is read
  // as a character.)
  [[nodiscard]] bool TakesAsItIs(std::uint8_t byte) const;

 private:
  // Where the parser stands between two inputs. Each family of sequences has its own states and
  // its own Process function below.
  enum class State : std::uint8_t {
    kGround,         // between keys (perhaps inside a character typed alone)
    kEscape,         // after ESC: a lone Esc, or Alt and the next key
    kEscapeEscape,   // after ESC ESC: Alt+Esc, or Alt and an escape sequence
    kAltCharacter,   // after ESC and the first bytes of a character not yet whole
    kCsiStart,       // after ESC [
    kCsiParameters,  // inside the parameters of ESC [
    kLinuxFunction,  // after ESC [ [: one more byte ends it
    kSs3,            // after ESC O, and inside its parameters
    kString,         // inside a string a terminal sends: ESC ] and its kin, up to BEL or ST
    kStringEscape,   // after ESC inside a string: the start of ST, or the string cut short
  };

  // One input: a code point, bytes that make no character, or a character not yet whole.
  struct Input {
    enum class Kind : std::uint8_t { kCodePoint, kInvalid, kIncomplete };
    Kind kind = Kind::kCodePoint;
    char32_t code_point = 0;

    [[nodiscard]] bool Is(char32_t code) const {
      return kind == Kind::kCodePoint && code_point == code;
    }
  };

  DecodedKeys Take(Input input, Instant now);
  void Process(Input input, DecodedKeys& keys);
  void ProcessGround(Input input, DecodedKeys& keys);
  void ProcessAltCharacter(Input input, DecodedKeys& keys);
  void ProcessEscape(Input input, DecodedKeys& keys);
  void ProcessEscapeEscape(Input input, DecodedKeys& keys);
  void ProcessCsi(Input input, DecodedKeys& keys);
  void ProcessSs3(Input input, DecodedKeys& keys);
  void ProcessString(Input input, DecodedKeys& keys);
  void ProcessStringEscape(Input input, DecodedKeys& keys);
  // The sequence is over: one key without a character code, and the parser back between keys.
  void EndSequence(DecodedKeys& keys);
  // An input that can neither continue nor end the sequence ends it and is read afresh.
  void TearSequence(Input input, DecodedKeys& keys);

  State state_ = State::kGround;
  Instant last_input_at_{};
};

}  // namespace host
