// ShortText: a byte string of 0 to 255 bytes kept in place, with its length. Every text of the
// program is one. An operation that would make a longer text keeps the first 255 bytes and drops
// the rest, so no text ever needs the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace text {

class ShortText {
 public:
  static constexpr std::size_t kCapacity = 255;

  constexpr ShortText() = default;
  // Keeps the first 255 bytes of `bytes`.
  constexpr explicit ShortText(std::string_view bytes) { Append(bytes); }
  constexpr explicit ShortText(std::span<const std::uint8_t> bytes) { Append(bytes); }

  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
  [[nodiscard]] constexpr bool full() const { return length_ == kCapacity; }

  constexpr std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }
  constexpr std::uint8_t& operator[](std::size_t index) { return bytes_[index]; }

  // Appends one byte; a full text stays as it is.
  constexpr void push_back(std::uint8_t byte) {
    if (length_ < kCapacity) bytes_[length_++] = byte;
  }
  constexpr void Append(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) push_back(byte);
  }
  constexpr void Append(std::string_view bytes) {
    for (char byte : bytes) push_back(static_cast<std::uint8_t>(byte));
  }
  constexpr void clear() { length_ = 0; }

  [[nodiscard]] constexpr std::span<const std::uint8_t> bytes() const {
    return {bytes_.data(), length_};
  }
  [[nodiscard]] std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), length_};
  }
  constexpr const std::uint8_t* begin() const { return bytes_.data(); }
  constexpr const std::uint8_t* end() const { return bytes_.data() + length_; }

  friend constexpr bool operator==(const ShortText& left, const ShortText& right) {
    if (left.length_ != right.length_) return false;
    for (std::size_t i = 0; i < left.length_; ++i) {
      if (left.bytes_[i] != right.bytes_[i]) return false;
    }
    return true;
  }

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::uint8_t length_ = 0;
};

}  // namespace text
