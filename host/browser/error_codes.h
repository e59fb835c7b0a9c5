// The one translation from the page's answers to a change of its storage into the run-time codes
// that the program reports: the page says what kind of refusal it met, never a code. No other
// place on the page knows the codes.
#pragma once

#include "host/run_time_codes.h"

namespace host {

// The page's answer to a put or a removal, as page_glue.js numbers it.
enum class StoreAnswer : int {
  kStored = 0,
  // The storage has no room left (its quota).
  kFull = 1,
  // The storage refused the change for any other reason, or could not be opened again.
  kRefused = 2,
};

// 0 for a change stored; a full storage is a full disk (101); any other refusal, or an answer the
// page has no word for, a write fault (160).
[[nodiscard]] RunTimeCode RunTimeCodeFor(StoreAnswer answer);

}  // namespace host
