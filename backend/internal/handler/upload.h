#pragma once
// The project upload route.

#include <cstdint>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

// The upload route's body policy: at most maxUploadMB decimal megabytes
// (given to the limit as "%dM"), and a body past it answered with the
// route's own 413 ("file exceeds %dMB limit").
platform::Result<void> limitUploadBody(platform::http::Route& route, int64_t maxUploadMB);

}  // namespace orbilune::handler
