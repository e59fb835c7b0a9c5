// The program-wide input/output state: the pending failure code that every console and file
// operation leaves behind, and the places in the program that check it.
#pragma once

#include <cstdint>

namespace textio {

struct IoState {
  // 0 while no failure is pending. A failing operation stores its code here; only the guarded
  // open clears it. While it is not 0, reads and writes do nothing.
  std::int16_t PendingIoCode = 0;
};

// A place in the program that checks the pending code after an operation. The run-time error
// report names it as "SSSS:OOOO"; every check site has its own.
struct CheckSite {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

}  // namespace textio
