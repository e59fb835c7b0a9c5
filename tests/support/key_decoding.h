// Replaying bytes through a VT key decoder, for the tests of every decoder (UTF-8 and the
// locale's character sets): bursts of bytes at given times, a table case replayed at every
// split point with gaps that must not matter.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal.h"
#include "host/vt/key_parser.h"
#include "tests/support/key_event_printer.h"

namespace key_decoding {

using Keys = std::vector<host::KeyEvent>;

constexpr host::KeyEvent Char(int code) {
  return {host::KeyEvent::Kind::kCharacter, static_cast<std::uint8_t>(code)};
}
constexpr host::KeyEvent kNone{host::KeyEvent::Kind::kNoCharacter, 0};

inline const host::Instant kStart = host::Instant{} + std::chrono::hours(1);

// Bytes that arrive together, `at` after the start.
struct Burst {
  std::chrono::milliseconds at;
  std::string bytes;
};

// Feeds the bursts, then lets any wait left at the end run out.
template <typename Decoder>
Keys Decode(Decoder& decoder, const std::vector<Burst>& bursts) {
  Keys keys;
  host::Instant last = kStart;
  for (const Burst& burst : bursts) {
    last = kStart + burst.at;
    for (char byte : burst.bytes) {
      for (const host::KeyEvent& key : decoder.Feed(static_cast<std::uint8_t>(byte), last)) {
        keys.push_back(key);
      }
    }
  }
  for (const host::KeyEvent& key : decoder.Expire(last + std::chrono::seconds(10))) {
    keys.push_back(key);
  }
  EXPECT_FALSE(decoder.Deadline().has_value()) << "a wait outlived its expiry";
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
};

// Replays `c` whole, split in two at every point with gaps of 0 and 49 ms, and byte by byte
// with 49 ms between the bytes: none of these may change the keys. Each replay has a decoder
// of its own, made from `arguments`.
template <typename Decoder, typename... Arguments>
void ExpectAtEverySplit(const Case& c, const Arguments&... arguments) {
  using std::chrono::milliseconds;
  SCOPED_TRACE(c.name);
  {
    Decoder decoder(arguments...);
    EXPECT_EQ(Decode(decoder, {{milliseconds(0), c.bytes}}), c.keys) << "in one read";
  }
  for (std::size_t split = 1; split < c.bytes.size(); ++split) {
    for (milliseconds gap : {milliseconds(0), milliseconds(49)}) {
      Decoder decoder(arguments...);
      EXPECT_EQ(Decode(decoder,
                       {{milliseconds(0), c.bytes.substr(0, split)}, {gap, c.bytes.substr(split)}}),
                c.keys)
          << "split after byte " << split << ", gap " << gap.count() << " ms";
    }
  }
  std::vector<Burst> bytewise;
  for (std::size_t i = 0; i < c.bytes.size(); ++i) {
    bytewise.push_back({milliseconds(49 * static_cast<int>(i)), c.bytes.substr(i, 1)});
  }
  Decoder decoder(arguments...);
  EXPECT_EQ(Decode(decoder, bytewise), c.keys) << "byte by byte, 49 ms apart";
}

}  // namespace key_decoding
