#include "textio/number_reader.h"

namespace textio {
namespace {

// The value of a hexadecimal digit, or -1.
int HexDigit(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> ParseHexadecimal(std::span<const std::uint8_t> digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::uint8_t byte : digits) {
    const int digit = HexDigit(byte);
    if (digit < 0) return std::nullopt;
    // A fifth set nibble on top would push bits past the 32nd.
    if ((value >> 28) != 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The magnitude of a decimal number, or nothing when a byte is not a digit or the magnitude
// passes `limit`.
std::optional<std::uint32_t> ParseDecimal(std::span<const std::uint8_t> digits,
                                          std::uint32_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::uint8_t byte : digits) {
    if (byte < '0' || byte > '9') return std::nullopt;
    value = value * 10 + (byte - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::int32_t> ParseNumber(std::span<const std::uint8_t> token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token = token.subspan(1);
  }
  std::uint32_t pattern = 0;
  if (!token.empty() && token[0] == '$') {
    const std::optional<std::uint32_t> value = ParseHexadecimal(token.subspan(1));
    if (!value) return std::nullopt;
    pattern = *value;
  } else {
    const std::optional<std::uint32_t> magnitude =
        ParseDecimal(token, negative ? 0x80000000u : 0x7FFFFFFFu);
    if (!magnitude) return std::nullopt;
    pattern = *magnitude;
  }
  // Negating in unsigned arithmetic wraps like the 32-bit register: -$80000000 stays the
  // smallest number.
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

}  // namespace textio
