// The number reader: ParseNumber turns one token into a signed 32-bit number, purely; ReadNumber
// collects that token from an input buffer, skipping blanks and line ends before it and leaving
// everything after it unread, and leaves code 106 pending when the token is not a number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/run_time_codes.h"
#include "textio/control_bytes.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"

namespace textio {

// The longest token ReadNumber collects; a longer run of characters is read as several tokens.
inline constexpr std::size_t kMaxNumberToken = 32;

// The code left pending for a token that is not a number.
inline constexpr host::RunTimeCode kInvalidNumberCode = host::kInvalidNumericFormat;

// The value of `token`, which must be used whole:
//   - an optional sign, + or -;
//   - then either $ and hexadecimal digits (0-9, A-F, a-f) with at most 32 significant bits
//     (leading zeros do not count), taken as a signed 32-bit pattern ($FFFFFFFF is -1) and then
//     negated if the sign was - (-$80000000 stays -2147483648);
//   - or decimal digits, leading zeros allowed, whose signed value lies in -2147483648 to
//     2147483647.
// At least one digit must follow the sign or the $. Anything else (an empty token, a lone sign
// or $, a blank, a letter after the digits, a value out of range) gives no value.
[[nodiscard]] std::optional<std::int32_t> ParseNumber(std::span<const std::uint8_t> token);
[[nodiscard]] inline std::optional<std::int32_t> ParseNumber(std::string_view token) {
  return ParseNumber(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()));
}

// Skips every byte up to 32 (blanks, control bytes, line ends), refilling the buffer through
// `refill` (as InputBuffer's reads do) whenever it is used up, then collects at most 32 bytes
// above 32 and parses them. The byte after the token stays unread. A token that is not a number
// leaves 106 pending and gives 0; nothing is read and 0 is given while a code is pending. A
// buffer whose refill fails before a token gives 0.
template <typename Refill>
[[nodiscard]] std::int32_t ReadNumber(InputBuffer& input, IoState& io, Refill&& refill) {
  if (io.PendingIoCode != 0) return 0;
  for (;;) {
    if (input.used_up() && !refill()) return 0;
    if (input.next() > kBlank) break;
    input.Skip();
  }
  std::array<std::uint8_t, kMaxNumberToken> token{};
  std::size_t length = 0;
  while (length < kMaxNumberToken && !input.used_up() && input.next() > kBlank) {
    token[length++] = input.next();
    input.Skip();
  }
  const std::optional<std::int32_t> value = ParseNumber(std::span(token.data(), length));
  if (!value) {
    io.PendingIoCode = kInvalidNumberCode;
    return 0;
  }
  return *value;
}

}  // namespace textio
