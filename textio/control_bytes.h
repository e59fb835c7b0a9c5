// The bytes with a meaning of their own on the console's screen and in its typed lines and text
// files. Every other byte is drawn as its glyph.
#pragma once

#include <cstdint>

namespace textio {

inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCarriageReturn = 13;  // also Enter
inline constexpr std::uint8_t kEndOfText = 26;       // ends a line read, like a carriage return
inline constexpr std::uint8_t kBlank = ' ';

}  // namespace textio
