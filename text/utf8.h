// UTF-8 for the program's C++ on every platform: the encoder writes the glyphs of a UTF-8
// terminal, the decoder reads its keys a byte at a time and, being constexpr, the program's own
// texts when it is compiled. (The web page's script has a small encoder of its own for the keys
// it hands over.) The decoder is strict: an overlong form, a surrogate or a value above U+10FFFF
// is no character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace text {

// A code point's UTF-8: one to four bytes written to `out`, their count returned. `code_point`
// must be a valid code point (every glyph of the code page 866 table is one).
constexpr std::size_t EncodeUtf8(char32_t code_point, std::array<char, 4>& out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

// What a character decoder makes of one more byte: the UTF-8 decoder's, and that of any other
// character set a terminal may use.
struct CharacterStep {
  enum class Kind : std::uint8_t {
    kNeedMore,  // the byte begins or continues a character that is not whole yet
    kComplete,  // the character is whole: `code_point`
    kInvalid,   // the bytes so far make no character
  };
  Kind kind = Kind::kNeedMore;
  char32_t code_point = 0;
  // For kInvalid: the byte did not belong to the character begun before it; the decoder has
  // forgotten that character, and the byte is to be decoded again, afresh.
  bool reprocess = false;
};

// Reads UTF-8 a byte at a time. A byte that cannot continue the character begun ends it as
// invalid and is to be given again; a byte that can begin none (a stray continuation byte, C0,
// C1, F5 to FF) is invalid on its own.
class Utf8Decoder {
 public:
  [[nodiscard]] constexpr CharacterStep Step(std::uint8_t byte) {
    using Kind = CharacterStep::Kind;
    if (bytes_due_ == 0) {
      if (byte < 0x80) return {Kind::kComplete, byte, false};
      lowest_ = 0x80;
      highest_ = 0xBF;
      if (byte >= 0xC2 && byte <= 0xDF) {
        code_point_ = byte & 0x1F;
        bytes_due_ = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        code_point_ = byte & 0x0F;
        bytes_due_ = 2;
        if (byte == 0xE0) lowest_ = 0xA0;   // below: an overlong form
        if (byte == 0xED) highest_ = 0x9F;  // above: a surrogate
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        code_point_ = byte & 0x07;
        bytes_due_ = 3;
        if (byte == 0xF0) lowest_ = 0x90;   // below: an overlong form
        if (byte == 0xF4) highest_ = 0x8F;  // above: beyond U+10FFFF
      } else {
        return {Kind::kInvalid, 0, false};
      }
      return {Kind::kNeedMore, 0, false};
    }
    if (byte < lowest_ || byte > highest_) {
      Reset();
      return {Kind::kInvalid, 0, true};
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (--bytes_due_ > 0) return {Kind::kNeedMore, 0, false};
    const char32_t whole = code_point_;
    Reset();
    return {Kind::kComplete, whole, false};
  }

  // Whether a character is begun and not yet whole.
  [[nodiscard]] constexpr bool InCharacter() const { return bytes_due_ > 0; }

  // Forgets the character begun.
  constexpr void Reset() {
    code_point_ = 0;
    bytes_due_ = 0;
    lowest_ = 0x80;
    highest_ = 0xBF;
  }

 private:
  // The bits gathered so far, the continuation bytes still due, and the range the next one must
  // lie in (narrower after E0, ED, F0 and F4, which rules out overlong forms, surrogates and
  // values above U+10FFFF).
  char32_t code_point_ = 0;
  int bytes_due_ = 0;
  std::uint8_t lowest_ = 0x80;
  std::uint8_t highest_ = 0xBF;
};

}  // namespace text
