// The program's Russian texts are held as code page 866 bytes. They are written in the source as
// UTF-8 literals and converted when the program is compiled, through the one definition of the
// character set; a character that code page 866 cannot type fails the build.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/cp866.h"
#include "text/short_text.h"

namespace app {

consteval ShortText Cp866(std::u8string_view utf8) {
  ShortText text;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> character = host::DecodeUtf8(utf8, at);
    if (!character) throw "malformed UTF-8";
    const std::optional<std::uint8_t> byte = host::PrintableCp866Byte(*character);
    if (!byte) throw "a character that code page 866 cannot type";
    text.push_back(*byte);
  }
  return text;
}

}  // namespace app
