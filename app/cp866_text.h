// The program's Russian texts are held as code page 866 bytes. They are written in the source as
// UTF-8 literals and converted when the program is compiled, through the one definition of the
// character set and the UTF-8 decoder of text/; a character that code page 866 cannot type
// fails the build, and so does malformed UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/cp866.h"
#include "text/short_text.h"
#include "text/utf8.h"

namespace app {

consteval text::ShortText Cp866(std::u8string_view utf8) {
  text::ShortText text;
  text::Utf8Decoder decoder;
  for (const char8_t unit : utf8) {
    const text::CharacterStep step = decoder.Step(static_cast<std::uint8_t>(unit));
    if (step.kind == text::CharacterStep::Kind::kInvalid) throw "malformed UTF-8";
    if (step.kind == text::CharacterStep::Kind::kNeedMore) continue;
    const std::optional<std::uint8_t> byte = text::PrintableCp866Byte(step.code_point);
    if (!byte) throw "a character that code page 866 cannot type";
    text.push_back(*byte);
  }
  if (decoder.InCharacter()) throw "malformed UTF-8";
  return text;
}

}  // namespace app
