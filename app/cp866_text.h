// The program's Russian texts are held as code page 866 bytes. They are written in the source as
// UTF-8 literals and converted when the program is compiled; a character that code page 866 has
// no place for in this table (anything but ASCII and the Russian alphabet) fails the build.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/short_text.h"

namespace app {

consteval ShortText Cp866(std::u8string_view utf8) {
  ShortText text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      text.push_back(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) != 0xC0 || i + 1 >= utf8.size()) throw "only two-byte UTF-8 is expected";
    const char32_t point =
        (char32_t{lead & 0x1Fu} << 6) | (static_cast<std::uint8_t>(utf8[i + 1]) & 0x3Fu);
    i += 2;
    if (point >= U'А' && point <= U'п') {
      text.push_back(static_cast<std::uint8_t>(0x80 + (point - U'А')));
    } else if (point >= U'р' && point <= U'я') {
      text.push_back(static_cast<std::uint8_t>(0xE0 + (point - U'р')));
    } else if (point == U'Ё') {
      text.push_back(0xF0);
    } else if (point == U'ё') {
      text.push_back(0xF1);
    } else {
      throw "a character outside code page 866's Russian letters";
    }
  }
  return text;
}

}  // namespace app
