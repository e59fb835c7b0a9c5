// The terminal's character set, as the user's locale names it (nl_langinfo(CODESET)): the glyphs
// drawn in it and the keys read in it. A set that counts as UTF-8 takes the VT family's own
// UTF-8 table and decoder; any other goes through iconv, and a set iconv does not know leaves
// only ASCII readable.
#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/vt/glyph_table.h"
#include "host/vt/key_decoder.h"
#include "text/utf8.h"

namespace host {

// Room for the name of a character set, with its terminating zero.
inline constexpr std::size_t kCodesetCapacity = 64;

// The name of the character set of the user's locale, nl_langinfo(CODESET) under the locale the
// environment names; empty where the environment names none the system has. The locale is looked
// at and left as it was found ("C"), so nothing else in the program depends on it.
void FindLocaleCodeset(char (&codeset)[kCodesetCapacity]);

// Whether the character set named by nl_langinfo(CODESET) is handled as UTF-8: UTF-8 itself,
// and the plain ASCII of the C and POSIX locales (empty, "ANSI_X3.4-1968", "ASCII"), whose
// terminals are UTF-8 in practice.
[[nodiscard]] bool CountsAsUtf8(std::string_view codeset);

// The glyphs in the character set named by nl_langinfo(CODESET): the UTF-8 table where the set
// counts as UTF-8, any other set through iconv, one glyph at a time ('?' where the set lacks
// one).
[[nodiscard]] GlyphTable GlyphTableForCodeset(std::string_view codeset);

// Reads the characters of the set named by nl_langinfo(CODESET) a byte at a time, as a
// VtKeyDecoder needs them: UTF-8 by the VT family's decoder where the set counts as UTF-8, any
// other set through iconv. Under a set iconv does not know, every byte above 127 is invalid.
class LocaleCharacterDecoder {
 public:
  explicit LocaleCharacterDecoder(std::string_view codeset = {});
  ~LocaleCharacterDecoder();
  LocaleCharacterDecoder(const LocaleCharacterDecoder&) = delete;
  LocaleCharacterDecoder& operator=(const LocaleCharacterDecoder&) = delete;

  [[nodiscard]] text::CharacterStep Step(std::uint8_t byte);
  void Reset();

 private:
  text::CharacterStep StepConverter(std::uint8_t byte);

  bool use_converter_ = false;
  text::Utf8Decoder utf8_;
  // Any other character set: the bytes of the character so far, converted to UTF-32 by iconv.
  iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
  std::array<char, 8> converter_bytes_{};
  std::size_t converter_byte_count_ = 0;
};

// The key decoder of the terminal in the locale's character set.
using LocaleKeyDecoder = VtKeyDecoder<LocaleCharacterDecoder>;

}  // namespace host
