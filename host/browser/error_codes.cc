/*
 * Maps the page's answer to a run-time code; refusals and unlisted values share the final return.
 */
#include "host/browser/error_codes.h"

namespace host {

RunTimeCode RunTimeCodeFor(StoreAnswer answer) {
  switch (answer) {
    case StoreAnswer::kStored:
      return kNoError;
    case StoreAnswer::kFull:
      return kDiskWriteError;
    case StoreAnswer::kRefused:
      break;
  }
  return kDeviceWriteFault;
}

}  // namespace host
