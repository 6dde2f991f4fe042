#pragma once
// The frame every request passes: version header, recovery, request id,
// CORS, the origin/Host/peer guards, the JSON content type, and the error
// reply that knows the upload route's 413.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"

namespace orbilune::server {

struct FrameSettings {
  std::string version;                      // X-Orbilune-Version; none when empty
  int64_t maxUploadMB = 0;                  // server.max_upload_mb
  std::vector<std::string> allowedOrigins;  // server.allowed_origins; "*" admits every origin
  std::string host;                         // server.host
  int port = 0;                             // server.port
};

inline constexpr std::string_view kUploadPattern = "/api/projects/:projectId/upload";

// Adds the middleware, guards and error handler; call before any route.
void installHttpFrame(platform::http::Router& router, const FrameSettings& settings, platform::Logger log);

// The upload route's body limit: maxUploadMB decimal megabytes ("%dM").
platform::Result<void> limitUploadBody(platform::http::Route& route, int64_t maxUploadMB);

// Exposed for the tests of the checks themselves.
bool isLoopbackOrigin(std::string_view origin);
// What a non-loopback peer may reach when the server listens beyond loopback.
bool remotePeerMayReach(std::string_view method, std::string_view pattern);

}  // namespace orbilune::server
