// VtKeyDecoder: the bytes a VT terminal sends in, one at a time, and the keys of the line input
// out, with no I/O of its own: a character decoder for the terminal's character set in front of
// the key parser. How the bytes are split across reads never changes the keys. Utf8KeyDecoder is
// the whole decoder of a UTF-8 terminal.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include "host/vt/key_parser.h"
#include "text/utf8.h"

namespace host {

// CharacterDecoder reads the terminal's character set a byte at a time, as Utf8Decoder does:
// `CharacterStep Step(std::uint8_t byte)` and `void Reset()`. A control byte (below 0x20, or
// 0x7F) is never part of a character: it ends a character begun as invalid, and is itself.
template <typename CharacterDecoder>
class VtKeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kEscapeWait = VtKeyParser::kEscapeWait;

  VtKeyDecoder() = default;
  // The character decoder made from `argument` (the name of the terminal's character set, say).
  template <typename Argument>
  requires std::constructible_from<CharacterDecoder, Argument>
  explicit VtKeyDecoder(Argument&& argument) : characters_(std::forward<Argument>(argument)) {}

  // Takes one byte that was read at `now`. A wait that has run out by `now` ends first, so the
  // byte cannot join an Esc it came too late for.
  [[nodiscard]] DecodedKeys Feed(std::uint8_t byte, Instant now) {
    DecodedKeys keys = Expire(now);
    if (parser_.TakesAsItIs(byte)) {
      Append(parser_.Feed(byte, now), keys);
      return keys;
    }
    text::CharacterStep step = characters_.Step(byte);
    if (step.kind == text::CharacterStep::Kind::kInvalid && step.reprocess) {
      Append(parser_.FeedInvalid(now), keys);
      step = characters_.Step(byte);
    }
    switch (step.kind) {
      case text::CharacterStep::Kind::kNeedMore:
        Append(parser_.FeedIncomplete(now), keys);
        break;
      case text::CharacterStep::Kind::kComplete:
        Append(parser_.Feed(step.code_point, now), keys);
        break;
      case text::CharacterStep::Kind::kInvalid:
        Append(parser_.FeedInvalid(now), keys);
        break;
    }
    return keys;
  }

  // When the pending escape sequence stops waiting for its next byte; empty when nothing waits
  // on the clock (a character typed alone waits for its next byte however long it takes).
  [[nodiscard]] std::optional<Instant> Deadline() const { return parser_.Deadline(); }

  // Ends the pending escape sequence if its wait has run out by `now`: a lone Esc gives Esc
  // (27), a longer sequence one key without a character code. Nothing before the deadline. The
  // bytes of a character left unfinished by the sequence are forgotten with it.
  [[nodiscard]] DecodedKeys Expire(Instant now) {
    DecodedKeys keys = parser_.Expire(now);
    if (!keys.empty()) characters_.Reset();
    return keys;
  }

  // Forgets every byte of an unfinished key (the break stop empties the pending keys).
  void Reset() {
    parser_.Reset();
    characters_.Reset();
  }

 private:
  static void Append(const DecodedKeys& more, DecodedKeys& keys) {
    for (const KeyEvent& key : more) keys.push_back(key);
  }

  CharacterDecoder characters_;
  VtKeyParser parser_;
};

// The key decoder of a UTF-8 terminal.
using Utf8KeyDecoder = VtKeyDecoder<text::Utf8Decoder>;

}  // namespace host
