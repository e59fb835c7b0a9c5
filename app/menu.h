// The program's entry and its only loop: the banner and the menu once, then a menu answer at a
// time until the answer 4.
#pragma once

#include <cstdint>

#include "app/commands.h"

namespace app {

// The menu answer is kept in 16 bits: the number read is taken modulo 65536 and read as signed,
// so 65537 is 1 and -65535 is 1 too.
[[nodiscard]] constexpr std::int16_t ChoiceOf(std::int32_t number) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
}

// Runs the whole dialogue; ends the process through the console's EndProgram with code 0 after
// the answer 4 and one more Enter.
[[noreturn]] void RunMenu(Io& io);

}  // namespace app
