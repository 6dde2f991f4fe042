#include "internal/handler/upload.h"

#include <fmt/format.h>

#include "pkg/platform/http/byte_size.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Error;

platform::Result<void> limitUploadBody(http::Route& route, int64_t maxUploadMB) {
  auto bytes = http::parseByteSize(fmt::format("{}M", maxUploadMB));
  if (!bytes) return platform::fail(Error("upload body limit: " + bytes.error().message(), bytes.error()));
  route.limitBody(*bytes);
  route.answerErrors([maxUploadMB](const Error& err, http::Ctx& c) {
    const auto* he = platform::as<http::HTTPError>(err);
    if (!he || he->status != 413) return false;
    if (!c.committed()) {
      (void)c.sendJson(413, fmt::format(R"({{"error":"FILE_TOO_LARGE","message":"file exceeds {}MB limit"}})",
                                        maxUploadMB));
    }
    return true;
  });
  return {};
}

}  // namespace orbilune::handler
