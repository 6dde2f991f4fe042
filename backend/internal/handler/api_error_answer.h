#pragma once
// The error answer of routes that fail with API errors.

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
}

namespace orbilune::handler {

// An ErrorAnswer for Route::answerErrors: an APIError anywhere in the
// error's chain is answered with its code's status and the error object as
// the whole body; any other error goes on to the router's handler.
bool answerAPIError(const platform::Error& err, platform::http::Ctx& c);

}  // namespace orbilune::handler
