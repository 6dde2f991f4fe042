/*
 * Answers an APIError with its own status and JSON, and returns false for other errors so that the
 * caller can pass them on.
 */
#include "internal/handler/api_error_answer.h"

#include "internal/errors/api_error.h"
#include "pkg/platform/http/ctx.h"

namespace orbilune::handler {

bool answerAPIError(const platform::Error& err, platform::http::Ctx& c) {
  const auto* api = platform::as<errors::APIError>(err);
  if (!api) return false;
  // True although nothing is written: the response has already begun, and no later handler should
  // try again.
  if (c.committed()) return true;
  if (c.method() == "HEAD") {
    (void)c.noContent(api->HTTPStatus());
  } else {
    (void)c.sendJson(api->HTTPStatus(), api->json());
  }
  return true;
}

}  // namespace orbilune::handler
