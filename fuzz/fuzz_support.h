// What the fuzz targets share: a check that stops the run with a message when an invariant does
// not hold (the fuzzer then keeps the input that broke it), and a small reader that takes the
// choices of a run (sizes, split points) from the fuzz input itself, so every run is a pure
// function of its bytes and replays exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace fuzz {

// Stops the run with `what` when `holds` is false. abort() is what both the fuzzer and the
// corpus replay recognise as a failure.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Takes bytes from the front of the input; an input that runs out reads as zeros.
class InputBytes {
 public:
  InputBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  [[nodiscard]] std::uint8_t Byte() {
    if (position_ >= bytes_.size()) return 0;
    return bytes_[position_++];
  }
  // Everything not yet taken.
  [[nodiscard]] std::span<const std::uint8_t> Rest() const { return bytes_.subspan(position_); }
  [[nodiscard]] bool empty() const { return position_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A deterministic stream of choices mixed from a seed (splitmix64), for decisions that would
// take too many input bytes to spell out one by one.
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : state_(seed) {}
  [[nodiscard]] std::uint64_t Next() {
    std::uint64_t bits = (state_ += 0x9E3779B97F4A7C15u);
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
    return bits ^ (bits >> 31);
  }
  // A number from 0 to `bound` - 1.
  [[nodiscard]] std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

 private:
  std::uint64_t state_;
};

}  // namespace fuzz
