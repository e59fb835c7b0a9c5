// The number reader against a model of its rules written another way. The whole input is
// first one token for ParseNumber; then it is typed as console lines (cut at line feeds and at
// 126 characters, control bytes dropped as the line input drops them) and read number after
// number with ReadNumber, which must give each token's value in turn, or code 106 and 0 at the
// first token that is not a number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "textio/input_buffer.h"
#include "textio/io_state.h"
#include "textio/number_reader.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

int DigitValue(std::uint8_t byte, bool hexadecimal) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (!hexadecimal) return -1;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// The model: a sign, then $ and hex digits or decimal digits, all of the token used. Leading
// zeros are dropped first; then a hexadecimal number may keep 8 digits (32 bits) and a decimal
// one 10, whose value must fit the signed range with its sign.
std::optional<std::int32_t> ModelValue(Bytes token) {
  std::size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) negative = token[at++] == '-';
  const bool hexadecimal = at < token.size() && token[at] == '$';
  if (hexadecimal) ++at;
  if (at == token.size()) return std::nullopt;
  for (std::size_t i = at; i < token.size(); ++i) {
    if (DigitValue(token[i], hexadecimal) < 0) return std::nullopt;
  }
  while (at + 1 < token.size() && token[at] == '0') ++at;
  const std::size_t digits = token.size() - at;
  if (digits > (hexadecimal ? 8u : 10u)) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = at; i < token.size(); ++i) {
    value = value * (hexadecimal ? 16 : 10) + DigitValue(token[i], hexadecimal);
  }
  if (hexadecimal) {
    // The 32 bits as a two's complement pattern, negated as a 32-bit register would be.
    std::int64_t pattern = value >= 0x80000000LL ? value - 0x100000000LL : value;
    if (negative) pattern = -pattern;
    if (pattern > 0x7FFFFFFFLL) pattern -= 0x100000000LL;
    return static_cast<std::int32_t>(pattern);
  }
  if (negative) value = -value;
  if (value < -0x80000000LL || value > 0x7FFFFFFFLL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The input as the console would hold it: one line per refill, the typed characters (32 to
// 255) and then CR LF.
class TypedLines {
 public:
  explicit TypedLines(std::vector<std::vector<std::uint8_t>> lines) : lines_(std::move(lines)) {}

  // ReadNumber over the lines, taking the next one whenever the buffer is used up.
  [[nodiscard]] std::int32_t ReadNumber(textio::IoState& io) {
    return textio::ReadNumber(input_, io, [this] { return Refill(); });
  }
  [[nodiscard]] std::uint16_t position() const { return input_.position(); }
  [[nodiscard]] bool all_taken() const { return next_ == lines_.size() && input_.used_up(); }

 private:
  bool Refill() {
    if (next_ == lines_.size()) return false;
    const std::vector<std::uint8_t>& line = lines_[next_++];
    textio::InputBuffer::Bytes& buffer = input_.bytes();
    std::size_t size = 0;
    for (std::uint8_t byte : line) buffer[size++] = byte;
    buffer[size++] = 13;
    buffer[size++] = 10;
    input_.Filled(size);
    return true;
  }

  std::vector<std::vector<std::uint8_t>> lines_;
  std::size_t next_ = 0;
  textio::InputBuffer input_;
};

std::vector<std::vector<std::uint8_t>> LinesOf(Bytes input) {
  std::vector<std::vector<std::uint8_t>> lines(1);
  for (std::uint8_t byte : input) {
    if (byte == '\n' || lines.back().size() == 126) lines.emplace_back();
    if (byte >= 32) lines.back().push_back(byte);
  }
  return lines;
}

// The tokens ReadNumber is to find: runs of bytes above 32 within a line, 32 bytes at most.
std::vector<std::vector<std::uint8_t>> TokensOf(
    const std::vector<std::vector<std::uint8_t>>& lines) {
  std::vector<std::vector<std::uint8_t>> tokens;
  for (const std::vector<std::uint8_t>& line : lines) {
    bool in_token = false;
    for (std::uint8_t byte : line) {
      if (byte <= 32) {
        in_token = false;
        continue;
      }
      if (!in_token || tokens.back().size() == textio::kMaxNumberToken) tokens.emplace_back();
      tokens.back().push_back(byte);
      in_token = true;
    }
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  fuzz::Require(textio::ParseNumber(input) == ModelValue(input),
                "ParseNumber disagrees with the model");

  const std::vector<std::vector<std::uint8_t>> lines = LinesOf(input);
  TypedLines source(lines);
  textio::IoState io;
  for (const std::vector<std::uint8_t>& token : TokensOf(lines)) {
    const std::int32_t value = source.ReadNumber(io);
    const std::optional<std::int32_t> expected = ModelValue(token);
    if (!expected) {
      fuzz::Require(io.PendingIoCode == textio::kInvalidNumberCode && value == 0,
                    "a token that is no number must leave 106 and give 0");
      // Nothing is read while the code is pending.
      const std::uint16_t position = source.position();
      fuzz::Require(source.ReadNumber(io) == 0 && source.position() == position,
                    "a pending code must stop the reads");
      return 0;
    }
    fuzz::Require(io.PendingIoCode == 0 && value == *expected,
                  "ReadNumber must give the token's value");
  }
  fuzz::Require(source.ReadNumber(io) == 0 && io.PendingIoCode == 0,
                "input without a further token gives 0 and no code");
  fuzz::Require(source.all_taken(), "every line must have been read");
  return 0;
}
