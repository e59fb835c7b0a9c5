// The program's Russian texts are held as code page 866 bytes. They are written in the source as
// UTF-8 literals and converted when the program is compiled, through the one definition of the
// character set and the program's one UTF-8 decoder; a character that code page 866 cannot type
// fails the build, and so does malformed UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/cp866.h"
#include "host/vt/utf8.h"
#include "text/short_text.h"

namespace app {

consteval ShortText Cp866(std::u8string_view utf8) {
  ShortText text;
  host::Utf8Decoder decoder;
  for (const char8_t unit : utf8) {
    const host::CharacterStep step = decoder.Step(static_cast<std::uint8_t>(unit));
    if (step.kind == host::CharacterStep::Kind::kInvalid) throw "malformed UTF-8";
    if (step.kind == host::CharacterStep::Kind::kNeedMore) continue;
    const std::optional<std::uint8_t> byte = host::PrintableCp866Byte(step.code_point);
    if (!byte) throw "a character that code page 866 cannot type";
    text.push_back(*byte);
  }
  if (decoder.InCharacter()) throw "malformed UTF-8";
  return text;
}

}  // namespace app
