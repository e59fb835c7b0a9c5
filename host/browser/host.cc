/*
 * Gives callers a web page's host through the Host interface.
 */
#include "host/browser/host.h"

namespace host {

// The caller owns the result, which is never null.
std::unique_ptr<Host> OpenHost() { return std::make_unique<BrowserHost>(); }

}  // namespace host
