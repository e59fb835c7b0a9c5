#include "host/posix/character_set.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "text/cp866.h"

namespace host {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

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

// iconv_open between `to` and `from`, where the locale's set may be named by a string_view.
iconv_t OpenConverter(std::string_view to, std::string_view from) {
  char to_name[64] = {};
  char from_name[64] = {};
  if (to.size() >= sizeof to_name || from.size() >= sizeof from_name) return kNoConverter;
  std::memcpy(to_name, to.data(), to.size());
  std::memcpy(from_name, from.data(), from.size());
  return iconv_open(to_name, from_name);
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

bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

void FindLocaleCodeset(char (&codeset)[kCodesetCapacity]) {
  char previous[256] = "C";
  if (const char* current = std::setlocale(LC_CTYPE, nullptr);
      current != nullptr && std::strlen(current) < sizeof previous) {
    std::strcpy(previous, current);
  }
  codeset[0] = '\0';
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    if (name != nullptr && std::strlen(name) < sizeof codeset) std::strcpy(codeset, name);
  }
  std::setlocale(LC_CTYPE, previous);
}

bool CountsAsUtf8(std::string_view codeset) {
  return codeset.empty() || codeset == "ANSI_X3.4-1968" || EqualsIgnoringCase(codeset, "ASCII") ||
         EqualsIgnoringCase(codeset, "UTF-8") || EqualsIgnoringCase(codeset, "UTF8");
}

GlyphTable GlyphTableForCodeset(std::string_view codeset) {
  if (CountsAsUtf8(codeset)) return GlyphTable::Utf8();
  std::array<std::string, 256> glyphs;
  const iconv_t converter = OpenConverter(codeset, "UTF-32LE");
  if (converter == kNoConverter) {
    // A set that iconv does not know: every set a locale can name keeps ASCII where ASCII is,
    // so the dialogue stays readable with "?" for everything else.
    for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
      glyphs[byte] = (byte >= 0x20 && byte < 0x7F) ? std::string(1, static_cast<char>(byte))
                                                   : std::string("?");
    }
    return GlyphTable(std::move(glyphs));
  }
  for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
    glyphs[byte] = ConvertGlyph(converter, text::kCp866Glyphs[byte]);
  }
  iconv_close(converter);
  return GlyphTable(std::move(glyphs));
}

LocaleCharacterDecoder::LocaleCharacterDecoder(std::string_view codeset) {
  if (CountsAsUtf8(codeset)) return;
  use_converter_ = true;
  converter_ = OpenConverter("UTF-32LE", codeset);
}

LocaleCharacterDecoder::~LocaleCharacterDecoder() {
  if (converter_ != kNoConverter) iconv_close(converter_);
}

text::CharacterStep LocaleCharacterDecoder::Step(std::uint8_t byte) {
  return use_converter_ ? StepConverter(byte) : utf8_.Step(byte);
}

text::CharacterStep LocaleCharacterDecoder::StepConverter(std::uint8_t byte) {
  using Kind = text::CharacterStep::Kind;
  if (converter_byte_count_ == 0 && IsControl(byte)) return {Kind::kComplete, byte, false};
  if (converter_ == kNoConverter) {
    if (byte < 0x80) return {Kind::kComplete, byte, false};
    return {Kind::kInvalid, 0, false};
  }
  // A control byte continues no character of any locale's character set, but iconv may still
  // be waiting for the full length of one begun wrongly (four bytes in GB18030): the key it
  // stands for must not wait for the next key, nor vanish into the bad character.
  if (IsControl(byte)) {
    Reset();
    return {Kind::kInvalid, 0, true};
  }
  converter_bytes_[converter_byte_count_++] = static_cast<char>(byte);
  const bool first_byte = converter_byte_count_ == 1;

  char* in = converter_bytes_.data();
  std::size_t in_left = converter_byte_count_;
  unsigned char output[4] = {};
  char* out = reinterpret_cast<char*>(output);
  std::size_t out_left = sizeof output;
  const std::size_t converted = iconv(converter_, &in, &in_left, &out, &out_left);
  const int error = errno;

  if (converted != static_cast<std::size_t>(-1)) {
    Reset();
    // Nothing came out (a shift sequence), or only a look-alike: not a character we can take.
    if (converted != 0 || out_left != 0) return {Kind::kInvalid, 0, false};
    const char32_t code_point =
        static_cast<char32_t>(output[0]) | (static_cast<char32_t>(output[1]) << 8) |
        (static_cast<char32_t>(output[2]) << 16) | (static_cast<char32_t>(output[3]) << 24);
    // Control keys come from control bytes alone: a set where other bytes stand for a control
    // code gives no key of it.
    if (code_point < 0x20 || code_point == 0x7F) return {Kind::kInvalid, 0, false};
    return {Kind::kComplete, code_point, false};
  }
  if (error == EINVAL && converter_byte_count_ < converter_bytes_.size()) {
    // The bytes so far begin a character: wait for the rest.
    return {Kind::kNeedMore, 0, false};
  }
  Reset();
  return {Kind::kInvalid, 0, !first_byte};
}

void LocaleCharacterDecoder::Reset() {
  utf8_.Reset();
  converter_byte_count_ = 0;
  if (converter_ != kNoConverter) iconv(converter_, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace host
