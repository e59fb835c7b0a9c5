// VtKeyIntake: the keys of a VT terminal from the bytes it sends, with the time each came, and no
// I/O of its own. It owns what every VT terminal's key wait shares: the bytes taken but not yet
// decoded, the keys decoded but not yet returned, the deadline of a pending escape sequence and
// the rule for its expiry: bytes already waiting are fed before a pending sequence may expire, so
// that only the terminal's silence ends a sequence, never the program's own delay. A terminal
// keeps only how it waits for bytes, on its own clock, and how it reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "host/terminal.h"
#include "host/vt/clock.h"
#include "host/vt/key_parser.h"

namespace host {

// What the times a terminal gives with its bytes tell.
enum class ArrivalTimes {
  // When the terminal read them (a pseudo-terminal): they may have waited unread since any
  // moment before, behind the program's own work, so bytes read after a pending sequence's
  // deadline count as come at its last instant, in time to continue it.
  kWhenRead,
  // When they were typed (the page's key events carry their own times): a pause between two
  // shows whatever the program did meanwhile.
  kWhenTyped,
};

// What the key wait is to do next.
struct IntakeStep {
  enum class Kind {
    kKey,           // `key` is the next key
    kWaitForBytes,  // wait until bytes come, or until `until` (never, when empty)
    kLookForBytes,  // the pending sequence's wait is over: look, without waiting, for bytes
                    // already there; NothingWaiting when there are none
  };
  Kind kind = Kind::kKey;
  KeyEvent key{};
  std::optional<Instant> until;
};

// Decoder is a VtKeyDecoder (host/vt/key_decoder.h).
template <typename Decoder>
class VtKeyIntake {
 public:
  // The most bytes taken at once.
  static constexpr std::size_t kCapacity = 64;

  // The decoder made from `arguments` (the name of the terminal's character set, say).
  template <typename... Arguments>
  explicit VtKeyIntake(ArrivalTimes times, Arguments&&... arguments)
      : times_(times), decoder_(std::forward<Arguments>(arguments)...) {}

  // At `now`: the key decoded before, or the one the bytes taken make, in the order they came;
  // else a wait for bytes until the pending sequence's deadline; else, once that has passed, a
  // look for bytes already waiting before the sequence may expire.
  [[nodiscard]] IntakeStep Next(Instant now) {
    for (;;) {
      if (key_position_ < keys_.size()) return {IntakeStep::Kind::kKey, keys_[key_position_++], {}};
      if (byte_position_ == byte_count_) break;
      Queue(decoder_.Feed(bytes_[byte_position_++], bytes_at_));
    }
    const std::optional<Instant> deadline = decoder_.Deadline();
    if (deadline && now >= *deadline) return {IntakeStep::Kind::kLookForBytes, {}, {}};
    return {IntakeStep::Kind::kWaitForBytes, {}, deadline};
  }

  // Where the terminal reads its bytes to, once Next has asked for bytes.
  [[nodiscard]] std::span<std::uint8_t> ReadBuffer() { return bytes_; }

  // Takes the first `count` bytes of ReadBuffer, which came at `at` in the terminal's sense
  // (ArrivalTimes), for Next to decode.
  void TakeBytesRead(std::size_t count, Instant at) {
    byte_position_ = 0;
    byte_count_ = count < kCapacity ? count : kCapacity;
    bytes_at_ = at;
    if (times_ == ArrivalTimes::kWhenRead) {
      if (const std::optional<Instant> deadline = decoder_.Deadline();
          deadline && at >= *deadline) {
        bytes_at_ = *deadline - Instant::duration{1};
      }
    }
  }

  // The answer to kLookForBytes when no byte is waiting at `now`: the pending sequence ends.
  void NothingWaiting(Instant now) { Queue(decoder_.Expire(now)); }

  // Forgets the bytes taken, the keys not yet returned and the unfinished key (the break stop
  // empties the pending keys).
  void Reset() {
    decoder_.Reset();
    byte_position_ = byte_count_ = 0;
    keys_ = {};
    key_position_ = 0;
  }

 private:
  // Keys are decoded only once every key before them is returned, so the queue is one input's.
  void Queue(const DecodedKeys& keys) {
    keys_ = keys;
    key_position_ = 0;
  }

  ArrivalTimes times_;
  Decoder decoder_;

  // Bytes taken but not yet fed to the decoder, with the time they came.
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::size_t byte_position_ = 0;
  std::size_t byte_count_ = 0;
  Instant bytes_at_{};

  // Keys decoded but not yet returned.
  DecodedKeys keys_;
  std::size_t key_position_ = 0;
};

}  // namespace host
