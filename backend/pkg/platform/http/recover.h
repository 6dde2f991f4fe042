#pragma once
// Turns an exception thrown by a later step into an error answered as 500,
// so one faulty handler does not end the server.

#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::http {

// Logs the exception at error level with a stack trace of at most 4 KB.
Middleware recoverer(Logger log);

}  // namespace orbilune::platform::http
