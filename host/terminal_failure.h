// TerminalFailure: what a step of taking the terminal (opening it, raw mode) could not do, with
// the platform's code for why: errno's int on POSIX, GetLastError's DWORD on Windows, both held
// as the SystemError the process's messages take.
#pragma once

#include <type_traits>

#include "host/standard_streams.h"

namespace host {

struct TerminalFailure {
  const char* what = nullptr;  // null: no failure
  SystemError error = 0;

  constexpr TerminalFailure() = default;
  template <typename Code>
  requires std::is_integral_v<Code>
  constexpr TerminalFailure(const char* failed, Code code)
      : what(failed), error(static_cast<SystemError>(code)) {}

  // True when the step failed.
  [[nodiscard]] explicit operator bool() const { return what != nullptr; }
};

}  // namespace host
