#pragma once
// The frame every request passes: version header, recovery, request id,
// CORS, the origin/Host/peer guards and the JSON content type. What differs
// by route (body limit, remote reach, an error answer of its own) is
// declared on the route.

#include <string>
#include <vector>

#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"

namespace orbilune::server {

struct FrameSettings {
  std::string version;                      // X-Orbilune-Version; none when empty
  std::vector<std::string> allowedOrigins;  // server.allowed_origins; "*" admits every origin
  std::string host;                         // server.host
  int port = 0;                             // server.port
};

// Adds the middleware and guards; call before any route.
void installHttpFrame(platform::http::Router& router, const FrameSettings& settings, platform::Logger log);

}  // namespace orbilune::server
