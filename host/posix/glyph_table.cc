#include "host/posix/glyph_table.h"

#include <iconv.h>

#include <cstddef>
#include <cstring>

#include "host/cp866.h"

namespace host {

namespace {

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    char a = left[i];
    char b = right[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// One glyph through an open converter from UTF-32LE; "?" when the set lacks it. A conversion
// that iconv calls irreversible (a look-alike substitute) counts as lacking, and the shift state
// is brought back to the initial one so that every glyph's bytes stand on their own.
std::string ConvertGlyph(iconv_t converter, char32_t code_point) {
  char input[4] = {
      static_cast<char>(code_point & 0xFF),
      static_cast<char>((code_point >> 8) & 0xFF),
      static_cast<char>((code_point >> 16) & 0xFF),
      static_cast<char>((code_point >> 24) & 0xFF),
  };
  char output[32];
  char* in = input;
  std::size_t in_left = sizeof input;
  char* out = output;
  std::size_t out_left = sizeof output;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
  bool failed = converted != 0 || in_left != 0;
  if (!failed &&
      iconv(converter, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
    failed = true;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (failed || out == output) return "?";
  return std::string(output, static_cast<std::size_t>(out - output));
}

}  // namespace

bool CountsAsUtf8(std::string_view codeset) {
  return codeset.empty() || codeset == "ANSI_X3.4-1968" || EqualsIgnoringCase(codeset, "ASCII") ||
         EqualsIgnoringCase(codeset, "UTF-8") || EqualsIgnoringCase(codeset, "UTF8");
}

GlyphTable GlyphTable::Utf8() {
  GlyphTable table;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    std::array<char, 4> room{};
    table.glyphs_[byte] = std::string(Utf8Glyph(static_cast<std::uint8_t>(byte), room));
  }
  return table;
}

GlyphTable GlyphTable::ForCodeset(std::string_view codeset) {
  if (CountsAsUtf8(codeset)) return Utf8();
  GlyphTable table;
  char name[64] = {};
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  if (codeset.size() < sizeof name) {
    std::memcpy(name, codeset.data(), codeset.size());
    converter = iconv_open(name, "UTF-32LE");
  }
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // A set that iconv does not know: every set a locale can name keeps ASCII where ASCII is,
    // so the dialogue stays readable with "?" for everything else.
    for (std::size_t byte = 0; byte < 256; ++byte) {
      table.glyphs_[byte] = (byte >= 0x20 && byte < 0x7F) ? std::string(1, static_cast<char>(byte))
                                                          : std::string("?");
    }
    return table;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    table.glyphs_[byte] = ConvertGlyph(converter, kCp866Glyphs[byte]);
  }
  iconv_close(converter);
  return table;
}

}  // namespace host
